// A strategy server of someone else's that misbehaves, for the clients'
// tests: registered in place of one of Packrill's classes, it serves any
// class identifier asked of it. Each packer packs one item a bin and
// misbehaves as ROGUE_PACKER_FAULT says when it is made (see kFaults).
#include <BinIntf.h>
#include <comfw/ComError.h>
#include <comfw/ComObject.h>
#include <comfw/ComObjectFactory.h>
#include <comfw/WideString.h>
#include <comrt/Status.h>
#include <comrt/WideAlloc.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// "fails:OPERATION" answers E_FAIL with a message from that operation,
// "fails-bare:OPERATION" the same with no message, "fails-escaping:OPERATION"
// with a line break and a terminal's escape in it; the rest name the fault.
std::string Fault() {
  const char* fault = std::getenv("ROGUE_PACKER_FAULT");
  return fault == nullptr ? "" : fault;
}

struct Item {
  std::u16string description;
  std::int32_t value;
};

class TRoguePacker final : public comfw::ComObjectOf<IOneDBin2> {
 public:
  comrt::HResult COMRT_CALL SetBinSize(std::int32_t size) override {
    if (Fails("SetBinSize")) return Failure("SetBinSize");
    size_ = size;
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL AddItems(std::int32_t quantity, comrt::BStr description, std::int32_t value) override {
    if (Fails("AddItems")) return Failure("AddItems");
    // Each unit becomes an entry of its own and, once packed, a bin of its own: a quantity of 3
    // makes three bins. Zero or less adds nothing.
    for (std::int32_t i = 0; i < quantity; ++i)
      items_.push_back({{description, comrt::SysStringLen(description)}, value});
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL Optimize() override {
    // Both exceptions leave through the interface call itself; the int is there because a handler
    // for std::exception does not catch it.
    if (fault_ == "throws") throw std::runtime_error("the rogue's own exception");
    if (fault_ == "throws-int") throw 42;
    if (Fails("Optimize")) return Failure("Optimize");
    packed_ = true;
    // Before the first bin: NextBin must be called once before NextItem has anything of its own to
    // give.
    bin_ = -1;
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL NextBin(bool* result) override {
    if (Fails("NextBin")) return Failure("NextBin");
    // With two items packed, bin_ goes from -1 to 0 to 1 and the third call answers false. Under
    // endless-bins it runs on past the last item, and NextItem's range check keeps those bins
    // empty.
    const bool more = fault_ == "endless-bins" || bin_ + 1 < Bins();
    if (more) {
      ++bin_;
      item_read_ = false;
    }
    if (fault_ == "odd-boolean") {
      *reinterpret_cast<unsigned char*>(result) = more ? 2 : 0;  // neither 0 nor 1: what C code might write
    } else {
      *result = more;
    }
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL NextItem(comrt::BStr* description, std::int32_t* value, bool* result) override {
    if (Fails("NextItem")) return Failure("NextItem");
    // Both this fault and extra-item touch the last bin alone, so the bins before it read
    // correctly.
    const bool lost = fault_ == "lost-item" && bin_ == Bins() - 1;
    const bool own = bin_ >= 0 && bin_ < Bins() && !item_read_ && !lost;
    // Offered once, after the bin's real item has been read; extra_read_ then ends it.
    const bool extra = fault_ == "extra-item" && bin_ == Bins() - 1 && item_read_ && !extra_read_;
    *result = own || extra || fault_ == "endless-items";
    if (!*result) return comrt::S_OK;
    // Past the real item, extra-item and endless-items hand out this made-up one. The index is in
    // range because own has checked bin_.
    Item item = own ? items_[static_cast<std::size_t>(bin_)] : Item{u"never added", 7};
    // Only the first bin's item is altered: one added as 500 comes back as 501.
    if (own && fault_ == "strange-value" && bin_ == 0) item.value += 1;
    extra_read_ = extra_read_ || !own;
    item_read_ = true;
    *description =
        comrt::SysAllocStringLen(item.description.data(), static_cast<std::uint32_t>(item.description.size()));
    *value = item.value;
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL AlgorithmName(comrt::BStr* result) override {
    if (Fails("AlgorithmName")) return Failure("AlgorithmName");
    if (fault_ == "null-name") {
      *result = nullptr;
      return comrt::S_OK;
    }
    // Kept in a local of its own because the view below only points into it, and it must live
    // until SysAllocStringLen has read it. It is 1,000,010 characters long.
    const std::u16string long_name = u"Rogue Fit " + std::u16string(1'000'000, u'\u00E9');
    // The odd name needs its length of 16 spelled out, since the embedded NUL would otherwise end
    // it after "Rogue". It also carries an unpaired surrogate, a line break and a terminal escape.
    const std::u16string_view name = fault_ == "odd-name"    ? std::u16string_view(u"Rogue\0Fit\xD800\n\x1B[31m", 16)
                                     : fault_ == "long-name" ? std::u16string_view(long_name)
                                                             : u"Rogue Fit";
    *result = comrt::SysAllocStringLen(name.data(), static_cast<std::uint32_t>(name.size()));
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL BinCount(std::int32_t* result) override {
    if (Fails("BinCount")) return Failure("BinCount");
    *result = fault_ == "miscount" ? std::numeric_limits<std::int32_t>::max() : Bins();
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL PercentWaste(double* result) override {
    if (Fails("PercentWaste")) return Failure("PercentWaste");
    if (fault_ == "infinite-waste") {
      *result = -std::numeric_limits<double>::infinity();
      return comrt::S_OK;
    }
    // Summed in 64 bits so that many large values do not overflow.
    std::int64_t used = 0;
    for (const Item& item : items_) used += item.value;
    // Five items of 500, 500, 500, 700 and 700 in bins of 1000 use 2900 of 5000, a waste of 42
    // percent. Before packing, or with no bin size set, the capacity is 0 and the answer is 100,
    // which avoids a division by zero.
    const double capacity = static_cast<double>(Bins()) * size_;
    *result = capacity == 0 ? 100.0 : (1.0 - static_cast<double>(used) / capacity) * 100.0;
    return comrt::S_OK;
  }

 private:
  // One bin for each item, and none until Optimize has succeeded.
  std::int32_t Bins() const { return packed_ ? static_cast<std::int32_t>(items_.size()) : 0; }
  bool Fails(std::string_view operation) const {
    // Matches all three prefixes, so "fails-bare:NextBin" fails NextBin as "fails:NextBin" does;
    // Failure then tells them apart.
    return fault_.ends_with(":" + std::string(operation)) && fault_.starts_with("fails");
  }
  comrt::HResult Failure(std::string_view operation) const {
    if (fault_.starts_with("fails-bare:")) return comrt::E_FAIL;
    if (fault_.starts_with("fails-escaping:")) {
      return comrt::FailWith(comrt::E_FAIL, "the rogue\x1B[2J refuses\n" + std::string(operation));
    }
    return comrt::FailWith(comrt::E_FAIL, "the rogue refuses " + std::string(operation));
  }
  // Read once as the packer is made, so a later change of the environment affects only packers
  // made after it.
  const std::string fault_ = Fault();
  std::int32_t size_ = 0;
  std::vector<Item> items_;
  bool packed_ = false;
  std::int32_t bin_ = -1;
  bool item_read_ = false;
  bool extra_read_ = false;
};

// An object that is no packer at all.
class TNoPacker final : public comfw::ComObjectOf<comrt::IUnknown> {};

// Reads the fault anew for each object, so one loaded library can make both kinds in turn.
std::unique_ptr<comfw::TComObject> MakeRogue() {
  if (Fault() == "no-interface") return std::make_unique<TNoPacker>();
  return std::make_unique<TRoguePacker>();
}

}  // namespace

// The factory is built on the first call and keeps that call's class identifier; later calls get
// the same factory, and no identifier is refused.
extern "C" __attribute__((visibility("default"))) comrt::HResult COMRT_CALL DllGetClassObject(const comrt::Guid& clsid,
                                                                                              const comrt::Guid& iid,
                                                                                              void** object) {
  // Whatever class it is registered for, it answers as that class.
  static comfw::TComObjectFactory factory(comfw::ComServer(), MakeRogue, clsid, "Rogue", "A misbehaving strategy",
                                          comfw::Instancing::MultiInstance, comfw::ThreadingModel::Apartment);
  return factory.QueryInterface(iid, object);
}

extern "C" __attribute__((visibility("default"))) comrt::HResult COMRT_CALL DllCanUnloadNow() {
  return comfw::ComServer().CanUnloadNow();
}
