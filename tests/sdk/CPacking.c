/* Drives a packer through the C tables of BinIntf.h and the runtime's C
 * declarations only. */
#include "CPacking.h"

#include <BinIntf.h>
#include <comrt/Apartment.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Registry.h>
#include <comrt/Resource.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>
#include <comrt/WideAlloc.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* Copies ASCII code units of a runtime string. */
static void Ascii(BStr wide, char* text, uint32_t text_size) {
  /* Units of 0x80 and above are dropped, not replaced. The test on out + 1 keeps a byte for the
     terminator, so text_size must be at least 1. A null string has length 0 and gives empty text. */
  uint32_t out = 0;
  for (uint32_t i = 0; i < SysStringLen(wide) && out + 1 < text_size; ++i) {
    if (wide[i] < 0x80) text[out++] = (char)wide[i];
  }
  text[out] = '\0';
}

static void Append(char* text, uint32_t text_size, const char* piece) {
  /* The text must already be terminated within its buffer, or the size left would wrap around. A
     piece that does not fit is cut off by snprintf, which still writes the terminator. */
  const size_t used = strlen(text);
  snprintf(text + used, text_size - used, "%s", piece);
}

static HResult Fill(IOneDBin2* packer, int32_t bin_size, const int32_t* values, int32_t count) {
  HResult status = packer->lpVtbl->SetBinSize(packer, bin_size);
  /* The first failure ends the loop and becomes the result, and Optimize is then not called. */
  for (int32_t i = 0; Succeeded(status) && i < count; ++i) {
    BStr description = SysAllocStringLen(u"c", 1);
    if (description == NULL) return E_OUTOFMEMORY;
    status = packer->lpVtbl->AddItems(packer, 1, description, values[i]);
    /* The caller keeps ownership of the string passed in, so it is freed whether or not AddItems
       succeeded. */
    SysFreeString(description);
  }
  return Succeeded(status) ? packer->lpVtbl->Optimize(packer) : status;
}

/* Writes the bins as text, in the same form as PackInCpp: items 500, then 700 and 200, become
   "{500} {700, 200}". The flag tells when a bin or the packing is exhausted, while the status
   reports failures alone, so both are tested at each step. */
static HResult Walk(IOneDBin2* packer, char* text, uint32_t text_size) {
  bool more_bins = false;
  text[0] = '\0';
  HResult status;
  while (Succeeded(status = packer->lpVtbl->NextBin(packer, &more_bins)) && more_bins) {
    Append(text, text_size, text[0] == '\0' ? "{" : " {");
    bool more_items = false, first = true;
    BStr description = NULL;
    int32_t value = 0;
    while (Succeeded(status = packer->lpVtbl->NextItem(packer, &description, &value, &more_items)) && more_items) {
      /* The longest piece, ", -2147483648", takes 13 characters and the terminator. */
      char number[16];
      snprintf(number, sizeof number, first ? "%d" : ", %d", (int)value);
      Append(text, text_size, number);
      first = false;
      /* Each item's description is handed over to the caller. It is freed here and the pointer
         cleared before it is passed to NextItem again. */
      SysFreeString(description);
      description = NULL;
    }
    if (Failed(status)) return status;
    Append(text, text_size, "}");
  }
  return status;
}

static HResult Report(IOneDBin2* packer, char* name, int32_t* bins, double* waste) {
  BStr algorithm = NULL;
  HResult status = packer->lpVtbl->AlgorithmName(packer, &algorithm);
  if (Failed(status)) return status;
  /* The name buffer is taken to hold 64 bytes; callers must provide that much. */
  Ascii(algorithm, name, 64);
  SysFreeString(algorithm);
  status = packer->lpVtbl->BinCount(packer, bins);
  return Succeeded(status) ? packer->lpVtbl->PercentWaste(packer, waste) : status;
}

/* Creates a packer, fills it, then reads the totals and the bins, stopping at the first failure.
   Outputs of steps not reached keep what the caller had in them. */
HResult PackInC(const Guid* clsid, int32_t bin_size, const int32_t* values, int32_t count, char* name, int32_t* bins,
                double* waste, char* text, uint32_t text_size) {
  IOneDBin2* packer = NULL;
  HResult status = CoCreateInstance(clsid, NULL, &IID_IOneDBin2, (void**)&packer);
  if (Failed(status)) return status;
  status = Fill(packer, bin_size, values, count);
  if (Succeeded(status)) status = Report(packer, name, bins, waste);
  if (Succeeded(status)) status = Walk(packer, text, text_size);
  /* Reached on success and failure alike once the packer exists, so the reference from
     CoCreateInstance is given back exactly once. */
  packer->lpVtbl->Release(packer);
  return status;
}

/* A sink made in C: the table pointer first, so that the object pointer is
 * the interface pointer. It lives on its maker's stack. */
typedef struct CountingSink {
  IPackingProgress interface;
  /* Only a count to be read back at the end: reaching zero frees nothing, as the sink is not on
     the heap. */
  uint32_t refs;
  int32_t cancel_at;
  CProgress* seen;
} CountingSink;

static CountingSink* SinkOf(IPackingProgress* self) { return (CountingSink*)self; }

static HResult COMRT_CALL SinkQuery(IPackingProgress* self, const Guid* iid, void** object) {
  if (memcmp(iid, &IID_IPackingProgress, sizeof *iid) != 0 && memcmp(iid, &IID_IUnknown, sizeof *iid) != 0) {
    *object = NULL;
    return E_NOINTERFACE;
  }
  *object = self;
  /* A pointer handed out carries a reference of its own, which the receiver has to release. The
     refusal above sets the pointer to null and counts nothing. */
  ++SinkOf(self)->refs;
  return S_OK;
}

static uint32_t COMRT_CALL SinkAddRef(IPackingProgress* self) { return ++SinkOf(self)->refs; }
static uint32_t COMRT_CALL SinkRelease(IPackingProgress* self) { return --SinkOf(self)->refs; }

static HResult COMRT_CALL SinkPlaced(IPackingProgress* self, int32_t placed, int32_t total) {
  CProgress* seen = SinkOf(self)->seen;
  seen->last_placed = placed;
  seen->last_total = total;
  /* The report is counted before it is compared. With cancel_at 2 the first report answers S_OK
     and the second cancels; with 0 nothing matches, as the count is at least 1 by then. */
  return ++seen->reports == SinkOf(self)->cancel_at ? PACKING_E_CANCELLED : S_OK;
}

/* The entries are called by position, so their order must be that of the interface. */
static const IPackingProgressVtbl kSinkTable = {SinkQuery, SinkAddRef, SinkRelease, SinkPlaced};

static HResult OptimizeTelling(IOneDBin2* packer, IPackingProgress* sink) {
  IOneDBinProgress* progress = NULL;
  /* Progress is offered through a second interface of the packer. It is asked for here and
     released after the run, whatever the outcome. */
  HResult status = packer->lpVtbl->QueryInterface(packer, &IID_IOneDBinProgress, (void**)&progress);
  if (Failed(status)) return status;
  status = progress->lpVtbl->OptimizeWithProgress(progress, sink);
  progress->lpVtbl->Release(progress);
  return status;
}

HResult PackWithProgressInC(const Guid* clsid, int32_t bin_size, int32_t quantity, int32_t value, int32_t cancel_at,
                            CProgress* seen) {
  /* The count starts at 1 for this function's own hold on the sink. */
  CountingSink sink = {{&kSinkTable}, 1, cancel_at, seen};
  /* Cleared before the packer is created, so the caller finds zeros and an empty message even if
     creation fails. */
  memset(seen, 0, sizeof *seen);
  IOneDBin2* packer = NULL;
  HResult status = CoCreateInstance(clsid, NULL, &IID_IOneDBin2, (void**)&packer);
  if (Failed(status)) return status;
  BStr description = SysAllocStringLen(u"c", 1);
  status = description == NULL ? E_OUTOFMEMORY : packer->lpVtbl->SetBinSize(packer, bin_size);
  if (Succeeded(status)) status = packer->lpVtbl->AddItems(packer, quantity, description, value);
  SysFreeString(description);
  if (Succeeded(status)) status = OptimizeTelling(packer, &sink.interface);
  TakeMessageInC(seen->message, sizeof seen->message); /* before the next operation clears it */
  /* Asked even after a failed or cancelled run, so that the caller can see what state the packer
     was left in. */
  const HResult counted = packer->lpVtbl->BinCount(packer, &seen->bins);
  packer->lpVtbl->Release(packer);
  /* Read after the packer's release, so references it gave up only then are counted as returned. */
  seen->sink_refs = sink.refs;
  /* The packing's own failure takes precedence; the status of BinCount matters only when the
     packing succeeded. */
  return Failed(status) ? status : counted;
}

/* ISupportErrorInfo as a C client declares it. */
typedef struct ErrorSupport ErrorSupport;
/* The three IUnknown entries come first, as in every COM table, and the interface's own method
   follows. Calls go by position, so the order must not change. */
typedef struct ErrorSupportVtbl {
  HResult(COMRT_CALL* QueryInterface)(ErrorSupport* self, const Guid* iid, void** object);
  uint32_t(COMRT_CALL* AddRef)(ErrorSupport* self);
  uint32_t(COMRT_CALL* Release)(ErrorSupport* self);
  HResult(COMRT_CALL* InterfaceSupportsErrorInfo)(ErrorSupport* self, const Guid* iid);
} ErrorSupportVtbl;
struct ErrorSupport {
  const ErrorSupportVtbl* lpVtbl;
};
static const Guid IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

static HResult CallOnPacker(IOneDBin2* packer, CNullIdentifier call) {
  void* answer = NULL;
  if (call == kPackerQueryWithoutInterface) return packer->lpVtbl->QueryInterface(packer, NULL, &answer);
  /* Any call other than the progress one goes to the error support interface, which serves two of
     the enumerators. */
  const Guid* part = call == kProgressQueryWithoutInterface ? &IID_IOneDBinProgress : &IID_ISupportErrorInfo;
  IUnknown* table = NULL;
  HResult status = packer->lpVtbl->QueryInterface(packer, part, (void**)&table);
  if (Failed(status)) return status;
  if (call == kErrorSupportAskedWithoutInterface) {
    SetErrorInfo(u"earlier failure", 15); /* as if an operation had just failed */
    /* The pointer was obtained as IUnknown but belongs to the interface asked for, so its table
       has the fourth entry used here. */
    status = ((ErrorSupport*)table)->lpVtbl->InterfaceSupportsErrorInfo((ErrorSupport*)table, NULL);
  } else {
    status = table->lpVtbl->QueryInterface(table, NULL, &answer);
  }
  table->lpVtbl->Release(table);
  return status;
}

/* Asks the runtime for the class factory, then passes it a null identifier either in
   QueryInterface or in CreateInstance. The answer pointer is valid in both, so the identifier is
   what gets refused. */
static HResult CallOnFactory(CNullIdentifier call) {
  IClassFactory* factory = NULL;
  HResult status = CoGetClassObject(&Class_NextFit, &IID_IClassFactory, (void**)&factory);
  if (Failed(status)) return status;
  void* answer = NULL;
  status = call == kFactoryQueryWithoutInterface ? factory->lpVtbl->QueryInterface(factory, NULL, &answer)
                                                 : factory->lpVtbl->CreateInstance(factory, NULL, NULL, &answer);
  factory->lpVtbl->Release(factory);
  return status;
}

/* Calls the server's exported function directly, so the refusal is the server's own and not the
   runtime's. */
static HResult CallEntryPoint(const char* library, CNullIdentifier call) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == NULL) return E_FAIL;
  DllGetClassObjectFn get_class_object = NULL;
  *(void**)&get_class_object = dlsym(handle, "DllGetClassObject"); /* the form POSIX gives for ISO C */
  void* answer = NULL;
  /* Stays E_FAIL if the symbol is not found. The tests expect E_INVALIDARG, so a library that did
     not load or lacks the function cannot pass for a refusal. */
  HResult status = E_FAIL;
  if (get_class_object != NULL) {
    status = call == kEntryPointWithoutClass ? get_class_object(NULL, &IID_IClassFactory, &answer)
                                             : get_class_object(&Class_NextFit, NULL, &answer);
  }
  /* Closed only after the call, since the function's code lies in the library. */
  dlclose(handle);
  return status;
}

/* Sorts the calls by what they need: the library itself, a factory, or, for the rest, a packer
   created here and released after the call. */
HResult CallWithNullIdentifierInC(const char* library, CNullIdentifier call) {
  if (call == kEntryPointWithoutClass || call == kEntryPointWithoutInterface) return CallEntryPoint(library, call);
  if (call == kFactoryQueryWithoutInterface || call == kFactoryCreateWithoutInterface) return CallOnFactory(call);
  IOneDBin2* packer = NULL;
  HResult status = CoCreateInstance(&Class_NextFit, NULL, &IID_IOneDBin2, (void**)&packer);
  if (Failed(status)) return status;
  status = CallOnPacker(packer, call);
  packer->lpVtbl->Release(packer);
  return status;
}

void TakeMessageInC(char* text, uint32_t text_size) {
  /* Taking the message clears it for this thread and hands over the string, which is freed below.
     With no message pending the text comes out empty. */
  BStr message = TakeErrorInfo();
  Ascii(message, text, text_size);
  SysFreeString(message);
}
