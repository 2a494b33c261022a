// A small server library for the registration tests: one class for each way
// the registration records can differ.
#include <comfw/ComObject.h>
#include <comfw/ComObjectFactory.h>

namespace {

// It adds nothing to IUnknown, and the three factories share it: the records depend on what each
// factory is given, not on the class behind it.
class TFixture : public comfw::ComObjectOf<comrt::IUnknown> {};

// The three identifiers differ only in their last byte, F9, FA and FB, so each class gets keys of
// its own.
constexpr comrt::Guid Class_Apartment{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
constexpr comrt::Guid Class_Single{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xFA}};
constexpr comrt::Guid Class_Internal{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xFB}};

// The factories are built as the library is loaded, before any call into it. No code here refers
// to them again.
const comfw::TComObjectFactory apartment_factory(comfw::ComServer(), comfw::ComClassOf<TFixture>(), Class_Apartment,
                                                 "Shared", "Apartment fixture", comfw::Instancing::MultiInstance,
                                                 comfw::ThreadingModel::Apartment);
const comfw::TComObjectFactory single_factory(comfw::ComServer(), comfw::ComClassOf<TFixture>(), Class_Single, "Lonely",
                                              "Single-threaded fixture", comfw::Instancing::SingleInstance,
                                              comfw::ThreadingModel::Single);
// Same threading model as the apartment fixture, so apart from its names and identifier only the
// instancing differs.
const comfw::TComObjectFactory internal_factory(comfw::ComServer(), comfw::ComClassOf<TFixture>(), Class_Internal,
                                                "Hidden", "Internal fixture", comfw::Instancing::Internal,
                                                comfw::ThreadingModel::Apartment);

}  // namespace
