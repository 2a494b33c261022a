/* Packs the worked example (bins of 1000; items of 500, 700 and 200) with
 * each of Packrill's strategies, created by class identifier through the
 * registry, and prints the bins. Exit status 0, or 1 with the runtime's
 * message on standard error. */
#include <BinIntf.h>
#include <comrt/Apartment.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>
#include <comrt/WideAlloc.h>

#include <stdbool.h>
#include <stdio.h>
#include <string.h>

/* Drives packer objects from plain C, calling their operations through lpVtbl. main starts the
   runtime and hands one class identifier at a time to Pack, which creates the object, checks its
   identity, fills it and then prints what Optimize, the last call in Fill, has packed. A step
   answers false once the reason is on standard error, so main only has to turn it into exit status
   1. */
static const int32_t kBinSize = 1000;
static const int32_t kValues[] = {500, 700, 200};

/* Writes UTF-16 text as UTF-8. */
static void PrintWide(FILE* out, const char16_t* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t c = text[i];
    /* The i + 1 < length test comes before text[i + 1] is read, so a high surrogate at the very
       end falls through to the unpaired case. */
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      /* Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
         ++i also steps over the low half, so that the loop does not meet it again as unpaired. */
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      continue; /* an unpaired surrogate has no UTF-8 form */
    }
    if (c < 0x80) {
      fputc((int)c, out);
    } else if (c < 0x800) {
      /* The lead byte's prefix tells the sequence length and each later byte carries six bits:
         0xE9 becomes 0xC3 0xA9. */
      fputc((int)(0xC0 | c >> 6), out);
      fputc((int)(0x80 | (c & 0x3F)), out);
    } else if (c < 0x10000) {
      fputc((int)(0xE0 | c >> 12), out);
      fputc((int)(0x80 | (c >> 6 & 0x3F)), out);
      fputc((int)(0x80 | (c & 0x3F)), out);
    } else {
      fputc((int)(0xF0 | c >> 18), out);
      fputc((int)(0x80 | (c >> 12 & 0x3F)), out);
      fputc((int)(0x80 | (c >> 6 & 0x3F)), out);
      fputc((int)(0x80 | (c & 0x3F)), out);
    }
  }
}

/* Prints what failed and the runtime's message for it; answers false. */
static bool Report(HResult status, const char* what) {
  fprintf(stderr, "pack_worked_example: %s failed (0x%08X)", what, (unsigned)status);
  BStr message = TakeErrorInfo();
  if (message != NULL) {
    fputs(": ", stderr);
    PrintWide(stderr, message, SysStringLen(message));
    SysFreeString(message);
  }
  fputc('\n', stderr);
  return false;
}

static bool Check(HResult status, const char* what) { return Succeeded(status) || Report(status, what); }

static bool Fill(IOneDBin2* packer) {
  static const char16_t kItem[] = u"item";
  if (!Check(packer->lpVtbl->SetBinSize(packer, kBinSize), "SetBinSize")) return false;
  for (size_t i = 0; i < sizeof kValues / sizeof kValues[0]; ++i) {
    BStr description = SysAllocStringLen(kItem, (uint32_t)(sizeof kItem / sizeof kItem[0] - 1));
    if (description == NULL) return Report(E_OUTOFMEMORY, "SysAllocStringLen");
    const HResult status = packer->lpVtbl->AddItems(packer, 1, description, kValues[i]);
    /* Freed before the status is tested, so that the early return on a failure does not leak it. */
    SysFreeString(description);
    if (!Check(status, "AddItems")) return false;
  }
  return Check(packer->lpVtbl->Optimize(packer), "Optimize");
}

/* The bins as {v, v} {v}, each item's description checked on the way. */
static bool PrintBins(IOneDBin2* packer) {
  bool more_bins = false;
  const char* bin_separator = "";
  /* NextBin moves to a bin and NextItem then walks that bin's items; each reports the end through
     its flag, not through a failure status. */
  for (;;) {
    if (!Check(packer->lpVtbl->NextBin(packer, &more_bins), "NextBin")) return false;
    if (!more_bins) break;
    printf("%s{", bin_separator);
    bin_separator = " ";
    const char* item_separator = "";
    for (;;) {
      BStr description = NULL;
      int32_t value = 0;
      bool more_items = false;
      if (!Check(packer->lpVtbl->NextItem(packer, &description, &value, &more_items), "NextItem")) return false;
      if (!more_items) break;
      /* The length test comes first, so that memcmp reads its 8 bytes, four UTF-16 units, only
         from a string that has them. */
      const bool named = SysStringLen(description) == 4 && memcmp(description, u"item", 8) == 0;
      SysFreeString(description);
      if (!named) return Report(E_UNEXPECTED, "NextItem's description");
      printf("%s%d", item_separator, (int)value);
      item_separator = ", ";
    }
    putchar('}');
  }
  putchar('\n');
  return true;
}

static bool PrintSummary(IOneDBin2* packer) {
  BStr name = NULL;
  int32_t bins = 0;
  double waste = 0;
  if (!Check(packer->lpVtbl->AlgorithmName(packer, &name), "AlgorithmName")) return false;
  PrintWide(stdout, name, SysStringLen(name));
  SysFreeString(name);
  if (!Check(packer->lpVtbl->BinCount(packer, &bins), "BinCount")) return false;
  if (!Check(packer->lpVtbl->PercentWaste(packer, &waste), "PercentWaste")) return false;
  printf(": %d bins, %.2f %% waste: ", (int)bins, waste);
  return true;
}

/* The object answers IOneDBin with the same table, and counts references. */
static bool CheckIdentity(IOneDBin2* packer) {
  void* same = NULL;
  if (!Check(packer->lpVtbl->QueryInterface(packer, &IID_IOneDBin, &same), "QueryInterface")) return false;
  const bool identical = same == (void*)packer;
  packer->lpVtbl->Release(packer);
  if (!identical) return Report(E_UNEXPECTED, "QueryInterface for IOneDBin");
  /* With the query's reference already given back, only Pack's remains: AddRef makes 2 and Release
     must answer 1. */
  packer->lpVtbl->AddRef(packer);
  return packer->lpVtbl->Release(packer) == 1 || Report(E_UNEXPECTED, "AddRef and Release");
}

static bool Pack(const Guid* clsid) {
  IOneDBin2* packer = NULL;
  if (!Check(CoCreateInstance(clsid, NULL, &IID_IOneDBin2, (void**)&packer), "CoCreateInstance")) return false;
  const bool done = CheckIdentity(packer) && Fill(packer) && PrintSummary(packer) && PrintBins(packer);
  /* Reached whichever step failed, and before main stops the runtime. */
  packer->lpVtbl->Release(packer);
  return done;
}

int main(void) {
  const Guid* const strategies[] = {&Class_NextFit, &Class_FirstFit, &Class_BestFit};
  if (!Check(CoInitialize(), "CoInitialize")) return 1;
  bool done = true;
  for (size_t i = 0; done && i < sizeof strategies / sizeof strategies[0]; ++i) done = Pack(strategies[i]);
  CoUninitialize();
  /* Output may still be buffered here, so a write that fails only now, as on a full disk, also
     gives status 1. */
  return done && fflush(stdout) == 0 ? 0 : 1;
}
