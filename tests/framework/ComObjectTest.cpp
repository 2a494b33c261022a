/*
 * Exercises objects, their factories and the server that counts them, through the interfaces a
 * client would use. Three factories at namespace scope attach the probe classes to the one
 * ComServer, and FactoryOf fetches them by class identifier. The tests share that server's counts
 * and the pending error message, so a test must give back what it holds before it ends. Tests
 * about messages first set one with FailWith, then make the call under test and look at what is
 * left.
 */
#include <comfw/ComObject.h>
#include <comfw/ComObjectFactory.h>
#include <comfw/InterfaceCast.h>
#include <comfw/WideString.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The three interface identifiers differ only in their last byte (7, 8 and 9), so a comparison
// that stopped short of it would confuse them.
constexpr comrt::Guid IID_IProbe{0x11111111, 0x2222, 0x3333, {0, 1, 2, 3, 4, 5, 6, 7}};
constexpr comrt::Guid IID_IProbe2{0x11111111, 0x2222, 0x3333, {0, 1, 2, 3, 4, 5, 6, 8}};
constexpr comrt::Guid IID_IOther{0x11111111, 0x2222, 0x3333, {0, 1, 2, 3, 4, 5, 6, 9}};
constexpr comrt::Guid Class_Probe{0x11111111, 0x2222, 0x3333, {9, 9, 9, 9, 9, 9, 9, 9}};
constexpr comrt::Guid Class_Dual{0x11111111, 0x2222, 0x3333, {7, 7, 7, 7, 7, 7, 7, 7}};
constexpr comrt::Guid Class_Failing{0x11111111, 0x2222, 0x3333, {8, 8, 8, 8, 8, 8, 8, 8}};

// Base names the parent interface and Iid the identifier. Following Base from IProbe2 gives the
// chain IProbe2, IProbe, IUnknown.
class IProbe : public comrt::IUnknown {
 public:
  using Base = comrt::IUnknown;
  static constexpr const comrt::Guid& Iid = IID_IProbe;
  virtual comrt::HResult Initialized(bool* result) = 0;
};

// Adds no method, so it only makes the chain longer: a pointer to it serves as an IProbe as it
// stands.
class IProbe2 : public IProbe {
 public:
  using Base = IProbe;
  static constexpr const comrt::Guid& Iid = IID_IProbe2;
};

// Derives from IUnknown directly and so lies outside the chain of IProbe: TProbe has to refuse it,
// and TDual needs a second table for it.
class IOther : public comrt::IUnknown {
 public:
  using Base = comrt::IUnknown;
  static constexpr const comrt::Guid& Iid = IID_IOther;
};

// Its flag turns true only in Initialize, which lets a test see that the factory ran that step
// before it handed the object out.
class TProbe : public comfw::ComObjectOf<IProbe2> {
 public:
  void Initialize() override { initialized_ = true; }
  comrt::HResult Initialized(bool* result) override {
    *result = initialized_;
    return comrt::S_OK;
  }

 private:
  bool initialized_ = false;
};

// Two interface tables, one of a chain of two.
class TDual : public comfw::ComObjectOf<IProbe2, IOther> {
 public:
  // Needs no Initialize: a true result shows that the call arrived at this method through the
  // pointer under test.
  comrt::HResult Initialized(bool* result) override {
    *result = true;
    return comrt::S_OK;
  }
};

// Throws when the object has already been constructed, so creation has to undo an object that
// exists as well as report the failure.
class TFailing : public TProbe {
 public:
  void Initialize() override { throw std::runtime_error("cannot start"); }
};

// No test uses these variables by name: constructing them is what makes the classes known to the
// server. They are constructed in the order written here, and the test of the factory list relies
// on it for its indexes 0 and 2.
const comfw::TComObjectFactory probe_factory(comfw::ComServer(), comfw::ComClassOf<TProbe>(), Class_Probe, "Probe",
                                             "Probe object", comfw::Instancing::MultiInstance,
                                             comfw::ThreadingModel::Apartment);
const comfw::TComObjectFactory dual_factory(comfw::ComServer(), comfw::ComClassOf<TDual>(), Class_Dual, "Dual",
                                            "Two interfaces", comfw::Instancing::MultiInstance,
                                            comfw::ThreadingModel::Apartment);
const comfw::TComObjectFactory failing_factory(comfw::ComServer(), comfw::ComClassOf<TFailing>(), Class_Failing,
                                               "Failing", "Fails to start", comfw::Instancing::MultiInstance,
                                               comfw::ThreadingModel::Apartment);

// The reference returned holds the server against unloading, though it does not count as an
// object. Where a test writes FactoryOf(...)->CreateInstance, that reference is gone at the end of
// the statement.
comfw::ComPtr<comrt::IClassFactory> FactoryOf(const comrt::Guid& clsid) {
  comfw::ComPtr<comrt::IClassFactory> factory;
  EXPECT_EQ(comfw::ComServer().GetClassObject(clsid, comrt::IID_IClassFactory, factory.Out()), comrt::S_OK);
  return factory;
}

TEST(ComObject, FactoryMakesInitializedObjectsCountedAsLiveUntilTheLastRelease) {
  // An object left over from an earlier test would shift every count below.
  ASSERT_EQ(comfw::ComServer().ObjectCount(), 0);
  auto factory = FactoryOf(Class_Probe);
  comfw::ComPtr<IProbe> probe;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IProbe, probe.Out()), comrt::S_OK);
  bool initialized = false;
  probe->Initialized(&initialized);
  EXPECT_TRUE(initialized);
  EXPECT_EQ(comfw::ComServer().ObjectCount(), 1);
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_FALSE);
  {
    // The copy takes a reference of its own, so resetting probe leaves one and the object lives on
    // to the end of this block.
    comfw::ComPtr<IProbe> copy = probe;
    probe.Reset();
    EXPECT_EQ(comfw::ComServer().ObjectCount(), 1);
  }
  EXPECT_EQ(comfw::ComServer().ObjectCount(), 0);
  // With the object gone, the factory reference alone still holds the server; it has to go before
  // the next answer can be S_OK.
  factory.Reset();
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_OK);
}

TEST(ComObject, EveryIdentifierOfTheChainYieldsTheSameReference) {
  comfw::ComPtr<comrt::IUnknown> unknown;
  ASSERT_EQ(FactoryOf(Class_Probe)->CreateInstance(nullptr, comrt::IID_IUnknown, unknown.Out()), comrt::S_OK);
  auto as_probe = comfw::InterfaceCast<IProbe>(unknown);
  auto as_probe2 = comfw::InterfaceCast<IProbe2>(unknown);
  // Single inheritance puts the whole chain in one table, so the same address must come back
  // whichever identifier was asked for.
  EXPECT_EQ(static_cast<IProbe*>(as_probe2.Get()), as_probe.Get());
  EXPECT_EQ(static_cast<comrt::IUnknown*>(as_probe.Get()), unknown.Get());
  // A refused query surfaces as an exception here, not as an empty pointer.
  EXPECT_THROW(comfw::InterfaceCast<IOther>(unknown), comfw::EIntfCastError);
}

TEST(ComObject, AnObjectOfTwoTablesAnswersEachFromEitherAndIsNamedByTheFirst) {
  const comrt::Guid* asked[] = {&IID_IProbe2, &IID_IOther, &comrt::IID_IUnknown};
  // Whichever identifier creation is asked for, the same walk has to work: to IProbe, across to
  // IOther, and back to IProbe2.
  for (const comrt::Guid* first : asked) {
    comfw::ComPtr<comrt::IUnknown> object;
    ASSERT_EQ(FactoryOf(Class_Dual)->CreateInstance(nullptr, *first, object.Out()), comrt::S_OK);
    auto probe = comfw::InterfaceCast<IProbe>(object);
    auto other = comfw::InterfaceCast<IOther>(probe);
    auto probe_again = comfw::InterfaceCast<IProbe2>(other);
    comfw::ComPtr<comrt::IUnknown> from_other;
    ASSERT_EQ(other->QueryInterface(comrt::IID_IUnknown, from_other.Out()), comrt::S_OK);
    EXPECT_EQ(static_cast<IProbe*>(probe_again.Get()), probe.Get());
    // Clients compare IUnknown pointers to tell whether two interfaces belong to one object, so a
    // query through the second table must still give the address of the first.
    EXPECT_EQ(static_cast<void*>(from_other.Get()), static_cast<void*>(probe.Get()));
    // The second table sits at its own address within the object. Without this difference the
    // checks above would not show that a query moves between tables.
    EXPECT_NE(static_cast<void*>(other.Get()), static_cast<void*>(probe.Get()));
    bool initialized = false;
    probe->Initialized(&initialized);
    EXPECT_TRUE(initialized);
    // Five pointers refer to the object at this point, but the server counts objects, not
    // references.
    EXPECT_EQ(comfw::ComServer().ObjectCount(), 1);
  }
  EXPECT_EQ(comfw::ComServer().ObjectCount(), 0);
}

TEST(ComObject, AnObjectMadeWithoutAFactoryIsHeldByTheOneReferenceAnswered) {
  {
    comfw::ComPtr<IOther> other = comfw::MakeComObject<IOther, TDual>();
    EXPECT_EQ(comfw::ComServer().ObjectCount(), 1);
    // The pointer other holds the only reference, so one more makes 2. A reference left over from
    // construction would make it 3.
    EXPECT_EQ(other->AddRef(), 2u);
    EXPECT_EQ(other->Release(), 1u);
  }
  EXPECT_EQ(comfw::ComServer().ObjectCount(), 0);
}

TEST(ComObject, SaysThatEveryInterfaceOfItsChainSetsErrorInformation) {
  comfw::ComPtr<comrt::IUnknown> unknown;
  ASSERT_EQ(FactoryOf(Class_Probe)->CreateInstance(nullptr, comrt::IID_IUnknown, unknown.Out()), comrt::S_OK);
  auto support = comfw::InterfaceCast<comfw::ISupportErrorInfo>(unknown);
  // The object vouches for the interfaces of its own chain, but not for IUnknown at the root nor
  // for an interface it lacks.
  const struct {
    const comrt::Guid& iid;
    comrt::HResult answer;
  } cases[] = {
      {IID_IProbe, comrt::S_OK},
      {IID_IProbe2, comrt::S_OK},
      {comrt::IID_IUnknown, comrt::S_FALSE},
      {IID_IOther, comrt::S_FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.iid), c.answer);
  // One object: its base interface, and its count, are the object's.
  comfw::ComPtr<comrt::IUnknown> back;
  ASSERT_EQ(support->QueryInterface(comrt::IID_IUnknown, back.Out()), comrt::S_OK);
  EXPECT_EQ(back, unknown);
  // The count is moved through both pointers in turn. If this AddRef answers 4, the Release
  // through support must answer 3 and its AddRef 4 again; the last Release gives back the extra
  // reference, so the smart pointers stay balanced.
  const std::uint32_t before = unknown->AddRef();
  EXPECT_EQ(support->Release(), before - 1);
  EXPECT_EQ(support->AddRef(), before);
  unknown->Release();

  // An object of two tables says so for both chains.
  comfw::ComPtr<comrt::IUnknown> dual;
  ASSERT_EQ(FactoryOf(Class_Dual)->CreateInstance(nullptr, comrt::IID_IUnknown, dual.Out()), comrt::S_OK);
  auto dual_support = comfw::InterfaceCast<comfw::ISupportErrorInfo>(dual);
  EXPECT_EQ(dual_support->InterfaceSupportsErrorInfo(IID_IProbe2), comrt::S_OK);
  EXPECT_EQ(dual_support->InterfaceSupportsErrorInfo(IID_IOther), comrt::S_OK);
  EXPECT_EQ(dual_support->InterfaceSupportsErrorInfo(comrt::IID_IUnknown), comrt::S_FALSE);
}

// A client asks for ISupportErrorInfo after a failure and before it reads
// the message, so that query leaves the message; other queries clear it.
TEST(ComObject, AQueryForErrorInformationSupportLeavesTheMessageOfAFailure) {
  comfw::ComPtr<comrt::IUnknown> unknown;
  ASSERT_EQ(FactoryOf(Class_Probe)->CreateInstance(nullptr, comrt::IID_IUnknown, unknown.Out()), comrt::S_OK);
  // Stands in for a failing method: it leaves a message pending, as a client would find it after
  // the call.
  comrt::FailWith(comrt::E_FAIL, "the failure");
  comfw::ComPtr<comfw::ISupportErrorInfo> support;
  ASSERT_EQ(unknown->QueryInterface(comfw::IID_ISupportErrorInfo, support.Out()), comrt::S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProbe2), comrt::S_OK);
  EXPECT_EQ(comfw::FailureMessage(comrt::E_FAIL), "the failure");

  comrt::FailWith(comrt::E_FAIL, "another failure");
  comfw::ComPtr<IProbe> probe;
  ASSERT_EQ(unknown->QueryInterface(IID_IProbe, probe.Out()), comrt::S_OK);
  // With the pending message cleared, FailureMessage falls back to the text that belongs to the
  // status.
  EXPECT_EQ(comfw::FailureMessage(comrt::E_FAIL), comrt::StatusMessage(comrt::E_FAIL));
}

TEST(ComObject, LocksHoldTheServerAndUnknownClassesAreRefused) {
  auto factory = FactoryOf(Class_Probe);
  // A lock and a held reference each keep the server loaded, so giving back the lock alone does
  // not free it.
  factory->LockServer(1);
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_FALSE);
  factory->LockServer(0);
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_FALSE) << "a held factory holds the server too";
  // The copy keeps the factory held after the first pointer lets go; only the last release lets
  // the server unload.
  comfw::ComPtr<comrt::IClassFactory> second = factory;
  factory.Reset();
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_FALSE);
  second.Reset();
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_OK);
  comfw::ComPtr<comrt::IClassFactory> none;
  // An interface identifier serves as the unknown class here, since no factory was made for it.
  EXPECT_EQ(comfw::ComServer().GetClassObject(IID_IOther, comrt::IID_IClassFactory, none.Out()),
            comrt::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(none);
}

TEST(ComObject, AFailingInitializeDestroysTheObjectAndReportsTheMessage) {
  comfw::ComPtr<IProbe> probe;
  // The exception has to arrive as a status. The temporary factory reference is released at the
  // end of this statement, after the failure and before the message is read.
  comrt::HResult status = FactoryOf(Class_Failing)->CreateInstance(nullptr, IID_IProbe, probe.Out());
  EXPECT_TRUE(comrt::Failed(status));
  EXPECT_FALSE(probe);
  EXPECT_EQ(comfw::ComServer().ObjectCount(), 0);
  try {
    // The message comes from the failed creation above. Had anything in between cleared it, the
    // text would be the status's own.
    comfw::OleCheck(status);
    FAIL();
  } catch (const comfw::ComError& e) {
    EXPECT_STREQ(e.what(), "cannot start");
  }
}

TEST(ComObject, AQueryForAMissingInterfaceOnCreationFailsWithoutALeak) {
  comfw::ComPtr<IOther> other;
  // The class is known but lacks the interface. Whatever object was made for this call has to be
  // gone again, or the count below would be 1.
  EXPECT_EQ(FactoryOf(Class_Probe)->CreateInstance(nullptr, IID_IOther, other.Out()), comrt::E_NOINTERFACE);
  EXPECT_EQ(comfw::ComServer().ObjectCount(), 0);
}

// After an earlier failure's message, a query answers its own: none when
// it succeeds or the identifier is not implemented, its own when there is no
// place for the reference.
TEST(ComObject, AQueryClearsAnEarlierFailuresMessageAndARefusalSetsItsOwn) {
  struct Case {
    const comrt::Guid& iid;
    // False passes a null pointer as the place for the result.
    bool place;
    comrt::HResult status;
    const char* message;
  };
  const Case cases[] = {
      {IID_IProbe2, true, comrt::S_OK, ""},
      {IID_IOther, true, comrt::E_NOINTERFACE, ""},
      {IID_IProbe, false, comrt::E_POINTER, "QueryInterface: no place for the result"},
  };
  comfw::ComPtr<comrt::IUnknown> unknown;
  ASSERT_EQ(FactoryOf(Class_Probe)->CreateInstance(nullptr, comrt::IID_IUnknown, unknown.Out()), comrt::S_OK);
  for (const Case& c : cases) {
    // Set anew for each case, because reading the message at the end of a case also takes it away.
    comrt::FailWith(comrt::E_FAIL, "an earlier failure");
    void* object = nullptr;
    EXPECT_EQ(unknown->QueryInterface(c.iid, c.place ? &object : nullptr), c.status) << c.message;
    // TakeErrorInfo hands over the pending string and Attach makes the temporary its owner. No
    // message at all reads as empty text.
    EXPECT_EQ(comfw::WideString::Attach(comrt::TakeErrorInfo()).ToNarrow(), c.message);
    // Only the successful case fills object, and a raw pointer does not release what it holds, so
    // the reference is given back by hand.
    if (object != nullptr) static_cast<comrt::IUnknown*>(object)->Release();
  }
}

// The factory's operations alike: each answers its own failure or none.
TEST(ComObject, AFactoryCallClearsAnEarlierFailuresMessageAndARefusalSetsItsOwn) {
  struct Case {
    const char* what;
    // Receives the factory and the address of a null pointer. The cases that test a missing place
    // ignore that address and pass null themselves.
    std::function<comrt::HResult(comrt::IClassFactory&, void**)> call;
    comrt::HResult status;
    const char* message;
  };
  const Case cases[] = {
      {"QueryInterface", [](comrt::IClassFactory& f, void** o) { return f.QueryInterface(IID_IOther, o); },
       comrt::E_NOINTERFACE, ""},
      {"QueryInterface(nullptr)",
       [](comrt::IClassFactory& f, void**) { return f.QueryInterface(comrt::IID_IClassFactory, nullptr); },
       comrt::E_POINTER, "QueryInterface: no place for the result"},
      {"CreateInstance(nullptr)",
       [](comrt::IClassFactory& f, void**) { return f.CreateInstance(nullptr, IID_IProbe, nullptr); }, comrt::E_POINTER,
       "CreateInstance: no place for the result"},
      {"CreateInstance(outer)",
       [](comrt::IClassFactory& f, void** o) {
         // Any outer object that is not null asks for aggregation, which is refused; the factory
         // itself serves as one.
         return f.CreateInstance(reinterpret_cast<comrt::IUnknown*>(&f), IID_IProbe, o);
       },
       comrt::CLASS_E_NOAGGREGATION, ""},
      {"LockServer", [](comrt::IClassFactory& f, void**) { return f.LockServer(1) | f.LockServer(0); }, comrt::S_OK,
       ""},
  };
  auto factory = FactoryOf(Class_Probe);
  for (const Case& c : cases) {
    comrt::FailWith(comrt::E_FAIL, "an earlier failure");
    void* object = nullptr;
    EXPECT_EQ(c.call(*factory.Get(), &object), c.status) << c.what;
    EXPECT_EQ(comfw::WideString::Attach(comrt::TakeErrorInfo()).ToNarrow(), c.message) << c.what;
    // A refused call must leave the place null, and so there is nothing to release in this loop.
    EXPECT_EQ(object, nullptr) << c.what;
  }
}

TEST(ComObject, TheServerIsNamedAfterItsModuleAndListsItsFactoriesInOrder) {
  EXPECT_EQ(comfw::ComServer().ServerName(), "framework_tests");
  // Stops the test here if the count is wrong, since the indexes below need three entries.
  ASSERT_EQ(comfw::ComServer().Factories().size(), 3u);
  // The ProgID is the server's name and the class name joined by a dot.
  EXPECT_EQ(comfw::ComServer().Factories()[0]->ProgID(), "framework_tests.Probe");
  EXPECT_EQ(comfw::ComServer().Factories()[2]->ClassName(), "Failing");
}

}  // namespace

// A client's unbalanced unlock or extra release is its own fault, but must
// not let the server unload under a reference that another still holds.
TEST(ComObject, AnUnbalancedUnlockOrReleaseCancelsNoHeldReference) {
  auto factory = FactoryOf(Class_Probe);
  // No lock has been taken, but the factory reference holds the server. An unlock that simply
  // lowered a shared count would take away that reference's hold.
  EXPECT_EQ(factory->LockServer(0), comrt::E_UNEXPECTED);
  EXPECT_EQ(comfw::FailureMessage(comrt::E_UNEXPECTED), "LockServer: the server holds no lock to give back");
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_FALSE) << "the held factory still holds the server";

  // One lock pays for exactly one unlock: the first LockServer(0) succeeds and the second is
  // refused.
  ASSERT_EQ(factory->LockServer(1), comrt::S_OK);
  EXPECT_EQ(factory->LockServer(0), comrt::S_OK);
  EXPECT_EQ(factory->LockServer(0), comrt::E_UNEXPECTED);
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_FALSE);

  // Detach gives up the smart pointer's reference without releasing it, so the two releases below
  // are the only ones.
  comrt::IClassFactory* raw = factory.Detach();
  EXPECT_EQ(raw->Release(), 0u);
  // This call needs the factory to outlive its last reference; an object that destroyed itself at
  // zero could not be called here.
  EXPECT_EQ(raw->Release(), 0u) << "a release past the last changes nothing";
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_OK);
  // Had the extra release taken the count to -1, this new reference would bring it to 0 and the
  // server would seem free to unload.
  comfw::ComPtr<comrt::IClassFactory> again = FactoryOf(Class_Probe);
  EXPECT_EQ(comfw::ComServer().CanUnloadNow(), comrt::S_FALSE) << "one reference counts once";
}
