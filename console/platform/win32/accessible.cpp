// The console window's objects for screen readers.
//
// UI Automation asks the window for its root object (WM_GETOBJECT with
// kUiaRootObjectId) and gets one element: a document named by the title,
// with the Text pattern over the screen's rows and the caret as its
// selection. Active Accessibility asks for the client object (OBJID_CLIENT)
// and gets a read-only text named by the title whose value is the screen.
// As output and echo arrive, UI Automation hears that the text changed (and
// the caret moved), with the output itself as a notification to speak; the
// older readers hear that the value changed; both hear a new title.
//
// uiautomationcore.dll, oleacc.dll, ole32.dll and oleaut32.dll are loaded
// at the window's first WM_GETOBJECT for one of these objects, never
// before: a run that no reader asks about loads none of them and raises no
// event.
//
// Threads: Active Accessibility's calls reach the window's thread through
// COM, as messages taken while the window takes its own. UI Automation may
// call in on a thread of its own, so what the objects read (the screen's
// text, the title, the window) is a copy kept under a lock, renewed on the
// window's thread as the screen changes.
#include "console/platform/win32/accessible.h"

#include <oleacc.h>
#include <ole2.h>
#include <uiautomationcore.h>
#include <uiautomationclient.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/platform/common/codepage.h"
#include "console/platform/win32/screen_text.h"
#include "console/platform/win32/system.h"

namespace {

// --- What UI Automation's headers here leave out, as the system defines it -----

constexpr LONG kUiaRootObjectId = -25;
constexpr PATTERNID kTextPattern = 10014;
constexpr EVENTID kTextSelectionChangedEvent = 20014;
constexpr EVENTID kTextChangedEvent = 20015;
constexpr CONTROLTYPEID kDocumentControlType = 50030;
constexpr TEXTATTRIBUTEID kIsReadOnlyAttribute = 40015;
constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);
constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);

enum TextUnitId { unitCharacter, unitFormat, unitWord, unitLine, unitParagraph, unitPage, unitDocument };
enum RangeEndpoint { endpointStart, endpointEnd };
enum TextSelectionSupport { selectionNone, selectionSingle, selectionMultiple };
enum NotificationKindId { notificationOther = 4 };
enum NotificationProcessingId { processingAll = 2 };

struct UiaPointValue {
  double x;
  double y;
};

struct ITextRangeProviderAbi;

MIDL_INTERFACE("3589c92c-63f3-4367-99bb-ada653b77cf2")
ITextProviderAbi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child,
                                                   ITextRangeProviderAbi** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPointValue point, ITextRangeProviderAbi** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProviderAbi** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(TextSelectionSupport* result) = 0;
};

MIDL_INTERFACE("5347ad7b-c355-46f8-aff5-909033582f63")
ITextRangeProviderAbi : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProviderAbi** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProviderAbi* other, BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(RangeEndpoint endpoint, ITextRangeProviderAbi* other,
                                                     RangeEndpoint otherEndpoint, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnitId unit) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID attribute, VARIANT value, BOOL backward,
                                                  ITextRangeProviderAbi** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                             ITextRangeProviderAbi** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute, VARIANT* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(TextUnitId unit, int count, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(RangeEndpoint endpoint, TextUnitId unit, int count,
                                                       int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(RangeEndpoint endpoint, ITextRangeProviderAbi* other,
                                                        RangeEndpoint otherEndpoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) = 0;
};

}  // namespace

__CRT_UUID_DECL(ITextProviderAbi, 0x3589c92c, 0x63f3, 0x4367, 0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2)
__CRT_UUID_DECL(ITextRangeProviderAbi, 0x5347ad7b, 0xc355, 0x46f8, 0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63)

namespace {

// Our own ranges answer this interface with themselves, so that a range
// handed back to us is known as ours.
constexpr GUID kOwnRange = {0x6d3c1f0a, 0x4b7e, 0x4c52, {0x9a, 0x1e, 0x2f, 0x61, 0x0b, 0x8c, 0x7d, 0x35}};

// --- The libraries, loaded at the first question ---------------------------

struct ReaderLibraries {
  bool tried;        // the load was tried: at most once a run
  bool loaded;       // every function needed was found
  LRESULT(WINAPI* returnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
  HRESULT(WINAPI* hostProviderFromHwnd)(HWND, IRawElementProviderSimple**);
  HRESULT(WINAPI* raiseAutomationEvent)(IRawElementProviderSimple*, EVENTID);
  HRESULT(WINAPI* raisePropertyChangedEvent)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT);
  HRESULT(WINAPI* notSupportedValue)(IUnknown**);
  // Only newer systems have these two; without them nothing is told.
  BOOL(WINAPI* clientsAreListening)();
  HRESULT(WINAPI* raiseNotificationEvent)(IRawElementProviderSimple*, NotificationKindId,
                                          NotificationProcessingId, BSTR, BSTR);
  decltype(&LresultFromObject) lresultFromObject;
  decltype(&CreateStdAccessibleObject) createStdAccessibleObject;
  decltype(&CoInitializeEx) coInitializeEx;
  decltype(&SysAllocStringLen) sysAllocStringLen;
  decltype(&SysFreeString) sysFreeString;
  decltype(&SafeArrayCreateVector) safeArrayCreateVector;
  decltype(&SafeArrayPutElement) safeArrayPutElement;
};

ReaderLibraries libraries;

template <typename Function>
bool Find(HMODULE library, const char* name, Function& function) {
  function = library != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(
                                      GetProcAddress(library, name)))
                                : nullptr;
  return function != nullptr;
}

// The one place the readers' libraries are loaded.
bool LoadReaderLibraries() {
  if (libraries.tried) return libraries.loaded;
  libraries.tried = true;
  HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
  HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
  HMODULE ole32 = LoadLibraryW(L"ole32.dll");
  HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
  ReaderLibraries& l = libraries;
  l.loaded = Find(core, "UiaReturnRawElementProvider", l.returnRawElementProvider) &&
             Find(core, "UiaHostProviderFromHwnd", l.hostProviderFromHwnd) &&
             Find(core, "UiaRaiseAutomationEvent", l.raiseAutomationEvent) &&
             Find(core, "UiaRaiseAutomationPropertyChangedEvent", l.raisePropertyChangedEvent) &&
             Find(core, "UiaGetReservedNotSupportedValue", l.notSupportedValue) &&
             Find(oleacc, "LresultFromObject", l.lresultFromObject) &&
             Find(oleacc, "CreateStdAccessibleObject", l.createStdAccessibleObject) &&
             Find(ole32, "CoInitializeEx", l.coInitializeEx) &&
             Find(oleaut32, "SysAllocStringLen", l.sysAllocStringLen) &&
             Find(oleaut32, "SysFreeString", l.sysFreeString) &&
             Find(oleaut32, "SafeArrayCreateVector", l.safeArrayCreateVector) &&
             Find(oleaut32, "SafeArrayPutElement", l.safeArrayPutElement);
  Find(core, "UiaClientsAreListening", l.clientsAreListening);
  Find(core, "UiaRaiseNotificationEvent", l.raiseNotificationEvent);
  // Active Accessibility's object crosses to its reader through COM, in
  // the window thread's apartment.
  if (l.loaded) l.coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return l.loaded;
}

// --- What the objects read --------------------------------------------------

struct Reading {
  CRITICAL_SECTION lock;   // taken around every read and renewal of the fields below
  bool lockMade;           // the lock is initialised
  HWND window;             // the window read; null before the first question and once it is gone
  bool uiaAsked;           // UI Automation has asked: its events are raised
  bool msaaAsked;          // Active Accessibility has asked: its events are raised
  ScreenText screen;       // the screen's text and caret
  std::wstring text;       // the same text in UTF-16, one unit per cell
  std::wstring title;      // the window's title
};

Reading reading;

void MakeLock() {
  if (reading.lockMade) return;
  InitializeCriticalSection(&reading.lock);
  reading.lockMade = true;
}

// An empty variant, as the system's own would make it: the variant
// functions live in a library this file loads only when asked.
void ClearVariant(VARIANT* value) {
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

struct Locked {
  Locked() { EnterCriticalSection(&reading.lock); }
  ~Locked() { LeaveCriticalSection(&reading.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Renews the copy from the screen; on the window's thread.
void Renew(const ConsoleScreen& screen) {
  ScreenText read;
  ReadScreenText(screen, read);
  std::string utf8;
  for (char c : read.text) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 32) {
      utf8 += c;  // the rows' CR LF
    } else {
      AppendGlyph(utf8, code);
    }
  }
  std::wstring wide = WideFromUtf8(utf8.data(), utf8.size());
  Locked locked;
  reading.screen = std::move(read);
  reading.text = std::move(wide);
}

BSTR NewString(const std::wstring& text) {
  return libraries.sysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The window's inside in screen coordinates and its cell's size.
bool CellGeometry(HWND window, POINT& origin, int& cellWidth, int& cellHeight) {
  RECT inside;
  if (window == nullptr || !GetClientRect(window, &inside)) return false;
  origin = {0, 0};
  ClientToScreen(window, &origin);
  cellWidth = std::max<int>(1, inside.right / kScreenColumns);
  cellHeight = std::max<int>(1, inside.bottom / kScreenLines);
  return true;
}

TextStep StepOf(TextUnitId unit) {
  switch (unit) {
    case unitCharacter: return TextStep::character;
    case unitWord: return TextStep::word;
    case unitLine:
    case unitParagraph: return TextStep::line;  // each row is a paragraph of its own
    default: return TextStep::document;          // one format, one page: the whole screen
  }
}

// A span of the current text: an older range is cut to what the text now holds.
TextSpan Current(TextSpan span) {
  std::size_t size = reading.screen.text.size();
  span.end = std::min(span.end, size);
  span.start = std::min(span.start, span.end);
  return span;
}

// --- UI Automation: the element and its ranges ------------------------------

class Element;
Element& TheElement();

class Range final : public ITextRangeProviderAbi {
 public:
  explicit Range(TextSpan span) : span_(span) {}

  static HRESULT Give(TextSpan span, ITextRangeProviderAbi** result) {
    if (result == nullptr) return E_POINTER;
    *result = new (std::nothrow) Range(span);
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(ITextRangeProviderAbi) || iid == kOwnRange) {
      *result = static_cast<ITextRangeProviderAbi*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE Clone(ITextRangeProviderAbi** result) override {
    Locked locked;
    return Give(span_, result);
  }
  HRESULT STDMETHODCALLTYPE Compare(ITextRangeProviderAbi* other, BOOL* result) override {
    if (result == nullptr) return E_POINTER;
    Range* theirs = Own(other);
    if (theirs == nullptr) return E_INVALIDARG;
    Locked locked;
    TextSpan mine = Current(span_);
    TextSpan its = Current(theirs->span_);
    *result = mine.start == its.start && mine.end == its.end;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CompareEndpoints(RangeEndpoint endpoint, ITextRangeProviderAbi* other,
                                             RangeEndpoint otherEndpoint, int* result) override {
    if (result == nullptr) return E_POINTER;
    Range* theirs = Own(other);
    if (theirs == nullptr) return E_INVALIDARG;
    Locked locked;
    TextSpan mine = Current(span_);
    TextSpan its = Current(theirs->span_);
    std::size_t a = endpoint == endpointStart ? mine.start : mine.end;
    std::size_t b = otherEndpoint == endpointStart ? its.start : its.end;
    *result = a < b ? -1 : a > b ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnitId unit) override {
    Locked locked;
    span_ = EnclosingUnit(reading.screen.text, Current(span_), StepOf(unit));
    return S_OK;
  }
  // The whole screen is read-only text of one format; no other attribute is told.
  HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID attribute, VARIANT value, BOOL,
                                          ITextRangeProviderAbi** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (attribute == kIsReadOnlyAttribute && value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE) {
      Locked locked;
      return Give(Current(span_), result);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                     ITextRangeProviderAbi** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (text == nullptr) return E_INVALIDARG;
    std::string codes;
    for (const wchar_t* unit = text; *unit != L'\0'; ++unit) {
      int code = *unit == L'\r' || *unit == L'\n' ? *unit : CodeFromUnicode(*unit);
      if (code < 0) return S_OK;  // a character the screen cannot hold is not on it
      codes += static_cast<char>(code);
    }
    Locked locked;
    TextSpan where;
    if (!FindInSpan(reading.screen.text, Current(span_), codes, backward != FALSE, ignoreCase != FALSE, where)) {
      return S_OK;
    }
    return Give(where, result);
  }
  HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute, VARIANT* result) override {
    if (result == nullptr) return E_POINTER;
    ClearVariant(result);
    if (attribute == kIsReadOnlyAttribute) {
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
      return S_OK;
    }
    result->vt = VT_UNKNOWN;
    return libraries.notSupportedValue(&result->punkVal);
  }
  // One rectangle for each row the range touches, from its first cell to its last.
  HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) override {
    if (result == nullptr) return E_POINTER;
    Locked locked;
    POINT origin;
    int cellWidth = 0, cellHeight = 0;
    if (!CellGeometry(reading.window, origin, cellWidth, cellHeight)) return kElementNotAvailable;
    TextSpan span = Current(span_);
    int firstLine, firstColumn, lastLine, lastColumn;
    CellOfIndex(reading.screen, span.start, firstLine, firstColumn);
    CellOfIndex(reading.screen, span.end, lastLine, lastColumn);
    std::vector<double> rectangles;
    for (int line = firstLine; line <= lastLine; ++line) {
      int from = line == firstLine ? firstColumn : 0;
      int to = line == lastLine ? lastColumn : kScreenColumns;
      if (to <= from && span.start != span.end) continue;
      rectangles.insert(rectangles.end(),
                        {double(origin.x + from * cellWidth), double(origin.y + line * cellHeight),
                         double((to - from) * cellWidth), double(cellHeight)});
    }
    *result = libraries.safeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(rectangles.size()));
    if (*result == nullptr) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(rectangles.size()); ++i) {
      libraries.safeArrayPutElement(*result, &i, &rectangles[static_cast<std::size_t>(i)]);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) override;
  HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    if (maxLength < -1) return E_INVALIDARG;
    Locked locked;
    TextSpan span = Current(span_);
    std::size_t length = span.end - span.start;
    if (maxLength >= 0) length = std::min(length, static_cast<std::size_t>(maxLength));
    *result = NewString(reading.text.substr(span.start, length));
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Move(TextUnitId unit, int count, int* result) override {
    if (result == nullptr) return E_POINTER;
    Locked locked;
    span_ = Current(span_);
    *result = MoveSpan(reading.screen.text, span_, StepOf(unit), count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(RangeEndpoint endpoint, TextUnitId unit, int count,
                                               int* result) override {
    if (result == nullptr) return E_POINTER;
    Locked locked;
    span_ = Current(span_);
    *result = MoveSpanEnd(reading.screen.text, span_, endpoint == endpointEnd, StepOf(unit), count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveEndpointByRange(RangeEndpoint endpoint, ITextRangeProviderAbi* other,
                                                RangeEndpoint otherEndpoint) override {
    Range* theirs = Own(other);
    if (theirs == nullptr) return E_INVALIDARG;
    Locked locked;
    TextSpan its = Current(theirs->span_);
    std::size_t at = otherEndpoint == endpointStart ? its.start : its.end;
    span_ = Current(span_);
    if (endpoint == endpointStart) {
      span_.start = at;
      span_.end = std::max(span_.end, at);
    } else {
      span_.end = at;
      span_.start = std::min(span_.start, at);
    }
    return S_OK;
  }
  // The console has no selection of its own: its one selection is the caret.
  HRESULT STDMETHODCALLTYPE Select() override { return kInvalidOperation; }
  HRESULT STDMETHODCALLTYPE AddToSelection() override { return kInvalidOperation; }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return kInvalidOperation; }
  // The window always shows the whole screen.
  HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) override {
    if (result == nullptr) return E_POINTER;
    *result = libraries.safeArrayCreateVector(VT_UNKNOWN, 0, 0);
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~Range() = default;

  // The range behind a provider handed back to us, if it is one of ours;
  // the reference taken to learn it is given back at once.
  static Range* Own(ITextRangeProviderAbi* other) {
    if (other == nullptr) return nullptr;
    void* found = nullptr;
    if (FAILED(other->QueryInterface(kOwnRange, &found)) || found == nullptr) return nullptr;
    auto* range = static_cast<Range*>(static_cast<ITextRangeProviderAbi*>(found));
    range->Release();
    return range;
  }

  LONG references_ = 1;
  TextSpan span_;  // indices into the screen's text
};

// The window's one element, for the run's whole life: it is never freed.
class Element final : public IRawElementProviderSimple, public ITextProviderAbi {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IRawElementProviderSimple)) {
      *result = static_cast<IRawElementProviderSimple*>(this);
    } else if (iid == __uuidof(ITextProviderAbi)) {
      *result = static_cast<ITextProviderAbi*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* result) override {
    if (result == nullptr) return E_POINTER;
    *result = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override {
    if (result == nullptr) return E_POINTER;
    *result = pattern == kTextPattern ? static_cast<ITextProviderAbi*>(this) : nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override {
    if (result == nullptr) return E_POINTER;
    ClearVariant(result);
    Locked locked;
    if (reading.window == nullptr) return kElementNotAvailable;
    switch (property) {
      case UIA_NamePropertyId:
        result->vt = VT_BSTR;
        result->bstrVal = NewString(reading.title);
        return result->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
      case UIA_ControlTypePropertyId:
        result->vt = VT_I4;
        result->lVal = kDocumentControlType;
        return S_OK;
      case UIA_IsKeyboardFocusablePropertyId:
      case UIA_IsTextPatternAvailablePropertyId:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      case UIA_HasKeyboardFocusPropertyId:
        result->vt = VT_BOOL;
        result->boolVal = GetForegroundWindow() == reading.window ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      default: return S_OK;  // the window's own properties come from its host
    }
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    HWND window;
    {
      Locked locked;
      window = reading.window;
    }
    return window != nullptr ? libraries.hostProviderFromHwnd(window, result) : S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) override {
    Locked locked;
    std::size_t caret = std::min(reading.screen.caret, reading.screen.text.size());
    return OneRange({caret, caret}, result);
  }
  HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) override {
    Locked locked;
    return OneRange({0, reading.screen.text.size()}, result);
  }
  HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple*, ITextRangeProviderAbi** result) override {
    if (result != nullptr) *result = nullptr;
    return E_INVALIDARG;  // the screen has no children
  }
  HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPointValue point, ITextRangeProviderAbi** result) override {
    Locked locked;
    POINT origin;
    int cellWidth = 0, cellHeight = 0;
    if (!CellGeometry(reading.window, origin, cellWidth, cellHeight)) return kElementNotAvailable;
    int column = static_cast<int>((point.x - origin.x) / cellWidth);
    int line = static_cast<int>((point.y - origin.y) / cellHeight);
    std::size_t at = IndexOfCell(reading.screen, line, column);
    return Range::Give({at, at}, result);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProviderAbi** result) override {
    Locked locked;
    return Range::Give({0, reading.screen.text.size()}, result);
  }
  HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(TextSelectionSupport* result) override {
    if (result == nullptr) return E_POINTER;
    *result = selectionSingle;
    return S_OK;
  }

 private:
  static HRESULT OneRange(TextSpan span, SAFEARRAY** result) {
    if (result == nullptr) return E_POINTER;
    *result = libraries.safeArrayCreateVector(VT_UNKNOWN, 0, 1);
    if (*result == nullptr) return E_OUTOFMEMORY;
    ITextRangeProviderAbi* range = nullptr;
    HRESULT made = Range::Give(span, &range);
    if (FAILED(made)) return made;
    LONG index = 0;
    HRESULT put = libraries.safeArrayPutElement(*result, &index, static_cast<IUnknown*>(range));
    range->Release();  // the array holds its own reference
    return put;
  }
};

Element element;
Element& TheElement() { return element; }

HRESULT Range::GetEnclosingElement(IRawElementProviderSimple** result) {
  if (result == nullptr) return E_POINTER;
  *result = static_cast<IRawElementProviderSimple*>(&TheElement());
  return S_OK;
}

// --- Active Accessibility: the client object ---------------------------------

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The window's inside: a read-only text, named by the title, whose value is
// the screen. It is never freed.
class ClientObject final : public IAccessible {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *result = static_cast<IAccessible*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // No type information: readers call the interface itself.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    HWND window = Window();
    if (window == nullptr) return E_FAIL;
    return libraries.createStdAccessibleObject(window, OBJID_WINDOW, __uuidof(IDispatch),
                                                reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
    if (child != nullptr) *child = nullptr;
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    if (!IsSelf(child)) return E_INVALIDARG;
    Locked locked;
    *name = NewString(reading.title);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (!IsSelf(child)) return E_INVALIDARG;
    Locked locked;
    *value = NewString(reading.text);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override { return Nothing(child, text); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    ClearVariant(role);
    if (!IsSelf(child)) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = ROLE_SYSTEM_TEXT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    ClearVariant(state);
    if (!IsSelf(child)) return E_INVALIDARG;
    HWND window = Window();
    state->vt = VT_I4;
    state->lVal = STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE;
    if (window != nullptr && GetForegroundWindow() == window) state->lVal |= STATE_SYSTEM_FOCUSED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override { return Nothing(child, text); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    if (topic != nullptr) *topic = 0;
    return Nothing(child, file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return Nothing(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focused) override {
    if (focused == nullptr) return E_POINTER;
    ClearVariant(focused);
    HWND window = Window();
    if (window == nullptr || GetForegroundWindow() != window) return S_FALSE;
    focused->vt = VT_I4;
    focused->lVal = CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selected) override {
    if (selected == nullptr) return E_POINTER;
    ClearVariant(selected);
    return S_FALSE;  // nothing on the screen can be selected
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override { return Nothing(child, text); }
  HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    if (!IsSelf(child)) return E_INVALIDARG;
    HWND window = Window();
    RECT inside;
    if (window == nullptr || !GetClientRect(window, &inside)) return E_FAIL;
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    *left = origin.x;
    *top = origin.y;
    *width = inside.right;
    *height = inside.bottom;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    ClearVariant(end);
    return S_FALSE;  // no children, and the window's object leads to the siblings
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (hit == nullptr) return E_POINTER;
    ClearVariant(hit);
    HWND window = Window();
    RECT inside;
    if (window == nullptr || !GetClientRect(window, &inside)) return S_FALSE;
    POINT point = {x, y};
    ScreenToClient(window, &point);
    if (!PtInRect(&inside, point)) return S_FALSE;
    hit->vt = VT_I4;
    hit->lVal = CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }

 private:
  static HWND Window() {
    Locked locked;
    return reading.window;
  }
  // A text the object does not have: none, for itself; an error for a child.
  static HRESULT Nothing(const VARIANT& child, BSTR* text) {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    return IsSelf(child) ? S_FALSE : E_INVALIDARG;
  }
};

ClientObject clientObject;

}  // namespace

// --- The hooks ----------------------------------------------------------------

LRESULT AnswerGetObject(HWND window, const ConsoleScreen* screen, WPARAM wParam, LPARAM lParam) {
  auto object = static_cast<LONG>(lParam);
  bool ours = object == kUiaRootObjectId || object == OBJID_CLIENT;
  if (!ours || screen == nullptr || !LoadReaderLibraries()) {
    return DefWindowProcW(window, WM_GETOBJECT, wParam, lParam);
  }
  MakeLock();
  bool first = !reading.uiaAsked && !reading.msaaAsked;
  {
    Locked locked;
    reading.window = window;
    if (object == kUiaRootObjectId) reading.uiaAsked = true;
    if (object == OBJID_CLIENT) reading.msaaAsked = true;
  }
  if (first) Renew(*screen);
  if (object == kUiaRootObjectId) {
    return libraries.returnRawElementProvider(window, wParam, lParam,
                                              static_cast<IRawElementProviderSimple*>(&element));
  }
  return libraries.lresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(&clientObject));
}

void AccessibleTitleChanged(const std::wstring& title) {
  MakeLock();
  std::wstring before;
  HWND window;
  bool uia, msaa;
  {
    Locked locked;
    before = reading.title;
    reading.title = title;
    window = reading.window;
    uia = reading.uiaAsked;
    msaa = reading.msaaAsked;
  }
  if (window == nullptr) return;
  if (msaa) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
  if (uia && (libraries.clientsAreListening == nullptr || libraries.clientsAreListening())) {
    VARIANT was, now;
    ClearVariant(&was);
    ClearVariant(&now);
    was.vt = VT_BSTR;
    was.bstrVal = NewString(before);
    now.vt = VT_BSTR;
    now.bstrVal = NewString(title);
    libraries.raisePropertyChangedEvent(&element, UIA_NamePropertyId, was, now);
    libraries.sysFreeString(was.bstrVal);
    libraries.sysFreeString(now.bstrVal);
  }
}

void AccessibleScreenChanged(const ConsoleScreen& screen, const std::uint8_t* drawn, std::size_t count,
                             bool echo) {
  if (!reading.uiaAsked && !reading.msaaAsked) return;
  std::size_t caretBefore;
  HWND window;
  {
    Locked locked;
    caretBefore = reading.screen.caret;
    window = reading.window;
  }
  if (window == nullptr) return;
  Renew(screen);
  if (reading.msaaAsked) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
  if (!reading.uiaAsked) return;
  if (libraries.clientsAreListening != nullptr && !libraries.clientsAreListening()) return;
  libraries.raiseAutomationEvent(&element, kTextChangedEvent);
  if (reading.screen.caret != caretBefore) libraries.raiseAutomationEvent(&element, kTextSelectionChangedEvent);
  // Output is said as it comes; the echo of a key is not, as a reader says
  // the keys typed itself.
  if (echo || libraries.raiseNotificationEvent == nullptr) return;
  std::string said;
  for (std::size_t i = 0; i < count; ++i) {
    if (drawn[i] >= 32) {
      AppendGlyph(said, drawn[i]);
    } else if (drawn[i] == 13) {
      said += '\n';
    }
  }
  std::wstring text = WideFromUtf8(said.data(), said.size());
  if (text.find_first_not_of(L" \n") == std::wstring::npos) return;
  BSTR display = NewString(text);
  BSTR activity = NewString(L"ConsoleOutput");
  libraries.raiseNotificationEvent(&element, notificationOther, processingAll, display, activity);
  libraries.sysFreeString(display);
  libraries.sysFreeString(activity);
}

void AccessibleWindowClosed(HWND window) {
  if (!reading.uiaAsked && !reading.msaaAsked) return;
  {
    Locked locked;
    reading.window = nullptr;
  }
  // The system lets go of the window's element.
  if (reading.uiaAsked) libraries.returnRawElementProvider(window, 0, 0, nullptr);
}
