// The factories of the three strategy classes, made in one unit so that they
// enter the server's list in this order: Next Fit, First Fit, Best Fit.
#include "BestFit.h"
#include "FirstFit.h"
#include "NextFit.h"

#include <comfw/ComObjectFactory.h>

namespace packrill {

namespace {

comfw::TComObjectFactory MakeFactory(comfw::ComClass com_class, const comrt::Guid& clsid, const char* name,
                                     const char* description) {
  return comfw::TComObjectFactory(comfw::ComServer(), com_class, clsid, name, description,
                                  comfw::Instancing::MultiInstance, comfw::ThreadingModel::Apartment);
}

// Declaration order is the order of construction within a unit.
const comfw::TComObjectFactory next_fit_factory =
    MakeFactory(comfw::ComClassOf<TNextFit>(), Class_NextFit, "NextFit", "Next Fit algorithm");
const comfw::TComObjectFactory first_fit_factory =
    MakeFactory(comfw::ComClassOf<TFirstFit>(), Class_FirstFit, "FirstFit", "First Fit algorithm");
const comfw::TComObjectFactory best_fit_factory =
    MakeFactory(comfw::ComClassOf<TBestFit>(), Class_BestFit, "BestFit", "Best Fit algorithm");

}  // namespace

}  // namespace packrill
