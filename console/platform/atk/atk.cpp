// The console window as screen readers see it, through ATK and its bridge
// to the accessibility bus:
//
//   application    named after the program
//     frame        named by the console's title; active while it has the focus
//       terminal   the screen's rows as text, the caret at the cursor
//     alert        "Error", while the error box is shown
//       label      the box's message as text
//       push button  its OK, focused
//
// Output announces itself as it is drawn: the text it inserts, the caret's
// move, and for a scroll the top row removed before the new row is
// inserted. The bridge's messages are handled on the window's thread, from
// its waits (prepareWait and finishWait pump GLib's main context).
#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/platform/atk/accessible.h"

namespace {

// One accessible object. All kinds share the instance; a window kind adds
// the window interface, a text kind the text interface.
struct Node {
  AtkObject object;
  GPtrArray* children;  // the children, each referenced
  guint64 states;       // bits of AtkStateType
  gchar* text;          // a text node's text, UTF-8
  gint caret;           // a text node's caret offset
};

struct NodeClass {
  AtkObjectClass parent;
};

GType NodeType();
GType WindowNodeType();
GType TextNodeType();

Node* AsNode(gpointer object) { return reinterpret_cast<Node*>(object); }

gpointer nodeParentClass = nullptr;

gint NodeChildCount(AtkObject* object) {
  return static_cast<gint>(AsNode(object)->children->len);
}

AtkObject* NodeRefChild(AtkObject* object, gint index) {
  GPtrArray* children = AsNode(object)->children;
  if (index < 0 || static_cast<guint>(index) >= children->len) return nullptr;
  return ATK_OBJECT(g_object_ref(g_ptr_array_index(children, index)));
}

gint NodeIndexInParent(AtkObject* object) {
  AtkObject* parent = object->accessible_parent;
  if (parent == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(parent, NodeType())) return -1;
  guint index = 0;
  if (!g_ptr_array_find(AsNode(parent)->children, object, &index)) return -1;
  return static_cast<gint>(index);
}

AtkStateSet* NodeRefStateSet(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  for (int state = 0; state < ATK_STATE_LAST_DEFINED && state < 64; ++state) {
    if (AsNode(object)->states & (guint64{1} << state))
      atk_state_set_add_state(set, static_cast<AtkStateType>(state));
  }
  return set;
}

void NodeFinalize(GObject* object) {
  Node* node = AsNode(object);
  g_ptr_array_unref(node->children);
  g_free(node->text);
  G_OBJECT_CLASS(nodeParentClass)->finalize(object);
}

void NodeClassInit(gpointer klass, gpointer) {
  nodeParentClass = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = NodeFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = NodeChildCount;
  atk->ref_child = NodeRefChild;
  atk->get_index_in_parent = NodeIndexInParent;
  atk->ref_state_set = NodeRefStateSet;
}

void NodeInit(GTypeInstance* instance, gpointer) {
  Node* node = AsNode(instance);
  node->children = g_ptr_array_new_with_free_func(g_object_unref);
  node->text = g_strdup("");
}

GType NodeType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(ATK_TYPE_OBJECT, "ConsoleAccessibleNode", sizeof(NodeClass),
                                         NodeClassInit, sizeof(Node), NodeInit, GTypeFlags{});
  }
  return type;
}

// A window has no functions of its own, only the signals of its opening,
// activation and closing.
void WindowInterfaceInit(gpointer, gpointer) {}

GType WindowNodeType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(NodeType(), "ConsoleAccessibleWindow", sizeof(NodeClass),
                                         nullptr, sizeof(Node), nullptr, GTypeFlags{});
    const GInterfaceInfo window = {WindowInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_WINDOW, &window);
  }
  return type;
}

// --- The text of a text node -------------------------------------------

glong CharacterCount(const gchar* text) { return g_utf8_strlen(text, -1); }

const gchar* AtOffset(const gchar* text, glong offset) {
  return g_utf8_offset_to_pointer(text, std::clamp(offset, glong{0}, CharacterCount(text)));
}

gchar* TextBetween(AtkText* text, gint start, gint end) {
  const gchar* all = AsNode(text)->text;
  glong count = CharacterCount(all);
  glong to = end < 0 ? count : std::min<glong>(end, count);
  glong from = std::clamp<glong>(start, 0, to);
  return g_utf8_substring(all, from, to);
}

gint TextCharacterCount(AtkText* text) {
  return static_cast<gint>(CharacterCount(AsNode(text)->text));
}

gint TextCaretOffset(AtkText* text) { return AsNode(text)->caret; }

gunichar TextCharacterAt(AtkText* text, gint offset) {
  const gchar* all = AsNode(text)->text;
  if (offset < 0 || offset >= CharacterCount(all)) return 0;
  return g_utf8_get_char(AtOffset(all, offset));
}

// The characters of the text, as code points, for the boundaries below.
std::u32string CodePoints(const gchar* text) {
  std::u32string points;
  for (const gchar* p = text; *p != '\0'; p = g_utf8_next_char(p)) points += g_utf8_get_char(p);
  return points;
}

// The piece of text around offset that a boundary asks for: a character;
// a word, from its first character to the next word's; a line (and a
// sentence or paragraph, which a screen of rows has no other form of),
// with its line end.
gchar* TextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  std::u32string points = CodePoints(AsNode(text)->text);
  gint count = static_cast<gint>(points.size());
  gint at = std::clamp(offset, 0, count);
  gint from = at, to = at;
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR:
      to = std::min(at + 1, count);
      break;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END: {
      auto blank = [&](gint i) { return points[i] == U' ' || points[i] == U'\n'; };
      while (from > 0 && !blank(from - 1)) --from;
      while (to < count && !blank(to)) ++to;
      while (to < count && blank(to)) ++to;
      break;
    }
    default:
      while (from > 0 && points[from - 1] != U'\n') --from;
      while (to < count && points[to] != U'\n') ++to;
      if (to < count) ++to;
      break;
  }
  *start = from;
  *end = to;
  return TextBetween(text, from, to);
}

gint TextSelectionCount(AtkText*) { return 0; }

void TextInterfaceInit(gpointer iface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = TextBetween;
  text->get_character_count = TextCharacterCount;
  text->get_caret_offset = TextCaretOffset;
  text->get_character_at_offset = TextCharacterAt;
  text->get_text_at_offset = TextAtOffset;
  text->get_n_selections = TextSelectionCount;
}

GType TextNodeType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(NodeType(), "ConsoleAccessibleText", sizeof(NodeClass),
                                         nullptr, sizeof(Node), nullptr, GTypeFlags{});
    const GInterfaceInfo text = {TextInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
  }
  return type;
}

// --- The tree ---------------------------------------------------------

constexpr guint64 Bit(AtkStateType state) { return guint64{1} << state; }
constexpr guint64 kShown = Bit(ATK_STATE_VISIBLE) | Bit(ATK_STATE_SHOWING) |
                           Bit(ATK_STATE_ENABLED) | Bit(ATK_STATE_SENSITIVE);

Node* NewNode(GType type, AtkRole role, const char* name, Node* parent, guint64 states) {
  Node* node = AsNode(g_object_new(type, nullptr));
  atk_object_set_role(&node->object, role);
  if (name != nullptr) atk_object_set_name(&node->object, name);
  node->states = states;
  if (parent != nullptr) {
    atk_object_set_parent(&node->object, &parent->object);
    g_ptr_array_add(parent->children, node);
  }
  return node;
}

struct Tree {
  Node* application;
  Node* frame;
  Node* terminal;
  Node* alert;  // with its label and button while the box is shown
  Node* button;
  bool focused;
};

Tree tree;

void SetState(Node* node, AtkStateType state, bool on) {
  bool was = (node->states & Bit(state)) != 0;
  if (was == on) return;
  node->states = on ? node->states | Bit(state) : node->states & ~Bit(state);
  atk_object_notify_state_change(&node->object, state, on);
}

// --- What the bridge asks of the toolkit ---------------------------------

AtkObject* Root() { return &tree.application->object; }
const gchar* ToolkitName() { return "console-window"; }
const gchar* ToolkitVersion() { return "1.0"; }

// The bridge listens to the signals of ATK's types by names of the form
// "Toolkit:Type:signal", through emission hooks.
struct Hook {
  guint signal;
  gulong hook;
};
GArray* hooks = nullptr;  // of Hook; a listener's id is its index + 1

guint AddGlobalListener(GSignalEmissionHook listener, const gchar* eventType) {
  gchar** parts = g_strsplit(eventType, ":", 3);
  guint id = 0;
  if (g_strv_length(parts) == 3) {
    GType type = g_type_from_name(parts[1]);
    gpointer klass = nullptr;
    if (type != 0 && G_TYPE_IS_INTERFACE(type)) {
      klass = g_type_default_interface_ref(type);
    } else if (type != 0) {
      klass = g_type_class_ref(type);
    }
    guint signal = type != 0 ? g_signal_lookup(parts[2], type) : 0;
    if (signal != 0) {
      Hook hook = {signal, g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr)};
      g_array_append_val(hooks, hook);
      id = hooks->len;
    }
    // The types stay registered for the process: their classes are kept.
    (void)klass;
  }
  g_strfreev(parts);
  return id;
}

void RemoveGlobalListener(guint id) {
  if (id == 0 || id > hooks->len) return;
  Hook& hook = g_array_index(hooks, Hook, id - 1);
  if (hook.hook != 0) g_signal_remove_emission_hook(hook.signal, hook.hook);
  hook.hook = 0;
}

void TakeToolkit() {
  hooks = g_array_new(FALSE, TRUE, sizeof(Hook));
  // The types whose signals the bridge names must be known by name.
  for (GType type : {ATK_TYPE_OBJECT, ATK_TYPE_WINDOW, ATK_TYPE_TEXT, ATK_TYPE_COMPONENT,
                     ATK_TYPE_DOCUMENT, ATK_TYPE_TABLE, ATK_TYPE_VALUE, ATK_TYPE_SELECTION,
                     ATK_TYPE_HYPERTEXT, ATK_TYPE_TABLE_CELL}) {
    if (G_TYPE_IS_INTERFACE(type)) {
      g_type_default_interface_ref(type);
    } else {
      g_type_class_ref(type);
    }
  }
  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = Root;
  util->get_toolkit_name = ToolkitName;
  util->get_toolkit_version = ToolkitVersion;
  util->add_global_event_listener = AddGlobalListener;
  util->remove_global_event_listener = RemoveGlobalListener;
}

// --- The entries --------------------------------------------------------

void FocusTerminal() {
  SetState(tree.terminal, ATK_STATE_FOCUSED, tree.focused && tree.alert == nullptr);
}

// The bridge registers the application, and learns which events the
// screen readers listen to, over a few round trips on the bus: what the
// window announces before that is heard by nobody. The first prompt comes
// at once, so the start waits for the bus to fall quiet: until nothing has
// come for a while after the first answer, and never for long.
void Settle() {
  constexpr gint64 kQuietUs = 50'000, kLongestUs = 1'000'000;
  GMainContext* context = g_main_context_default();
  gint64 start = g_get_monotonic_time();
  gint64 lastHeard = 0;
  for (;;) {
    gint64 now = g_get_monotonic_time();
    if (now - start > kLongestUs || (lastHeard != 0 && now - lastHeard > kQuietUs)) return;
    if (g_main_context_iteration(context, FALSE)) {
      lastHeard = g_get_monotonic_time();
      continue;
    }
    // Nothing due: wait for the bus, a little at a time.
    GPollFD fds[16];
    gint priority = 0, timeout = -1;
    if (!g_main_context_acquire(context)) return;
    g_main_context_prepare(context, &priority);
    gint count = std::min(g_main_context_query(context, priority, &timeout, fds, 16), 16);
    g_poll(fds, static_cast<guint>(count), 10);
    if (g_main_context_check(context, priority, fds, count)) {
      g_main_context_dispatch(context);
      lastHeard = g_get_monotonic_time();
    }
    g_main_context_release(context);
  }
}

bool Start(const char* program, const char* title) {
  g_set_prgname(program);
  TakeToolkit();
  tree.application = NewNode(NodeType(), ATK_ROLE_APPLICATION, program, nullptr, 0);
  tree.frame = NewNode(WindowNodeType(), ATK_ROLE_FRAME, title, tree.application,
                       kShown | Bit(ATK_STATE_RESIZABLE));
  tree.terminal = NewNode(TextNodeType(), ATK_ROLE_TERMINAL, nullptr, tree.frame,
                          kShown | Bit(ATK_STATE_FOCUSABLE) | Bit(ATK_STATE_MULTI_LINE));
  // A blank screen: its rows, empty.
  g_free(tree.terminal->text);
  tree.terminal->text = g_strnfill(24, '\n');
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return false;
  Settle();
  g_signal_emit_by_name(tree.frame, "create");
  return true;
}

void SetTitle(const char* title) { atk_object_set_name(&tree.frame->object, title); }

void SetFocused(bool focused) {
  if (focused == tree.focused) return;
  tree.focused = focused;
  SetState(tree.frame, ATK_STATE_ACTIVE, focused);
  if (focused && tree.alert == nullptr) g_signal_emit_by_name(tree.frame, "activate");
  if (!focused) g_signal_emit_by_name(tree.frame, "deactivate");
  FocusTerminal();
}

void Remove(Node* node, glong from, glong count) {
  if (count <= 0) return;
  gchar* removed = g_utf8_substring(node->text, from, from + count);
  const gchar* start = AtOffset(node->text, from);
  const gchar* end = AtOffset(node->text, from + count);
  std::string rest(static_cast<const gchar*>(node->text), start);
  rest += end;
  g_free(node->text);
  node->text = g_strdup(rest.c_str());
  g_signal_emit_by_name(node, "text-remove", static_cast<gint>(from), static_cast<gint>(count),
                        removed);
  g_free(removed);
}

void Insert(Node* node, glong at, const std::string& inserted) {
  glong count = g_utf8_strlen(inserted.c_str(), -1);
  if (count <= 0) return;
  const gchar* split = AtOffset(node->text, at);
  std::string text(static_cast<const gchar*>(node->text), split);
  text += inserted;
  text += split;
  g_free(node->text);
  node->text = g_strdup(text.c_str());
  g_signal_emit_by_name(node, "text-insert", static_cast<gint>(at), static_cast<gint>(count),
                        inserted.c_str());
}

// The text changes as the screen did: for each scroll the top row goes
// with its line end; then the one stretch between what stayed the same at
// the start and at the end is removed and the new stretch inserted.
void ShowScreen(const char* text, int caret, int scrolls) {
  Node* terminal = tree.terminal;
  for (int i = 0; i < scrolls && i < 25; ++i) {
    const gchar* lineEnd = std::strchr(terminal->text, '\n');
    glong row = lineEnd != nullptr ? g_utf8_pointer_to_offset(terminal->text, lineEnd) + 1
                                   : CharacterCount(terminal->text);
    Remove(terminal, 0, row);
  }
  std::u32string before = CodePoints(terminal->text);
  std::u32string after = CodePoints(text);
  std::size_t same = 0;
  while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
  std::size_t sameEnd = 0;
  while (sameEnd < before.size() - same && sameEnd < after.size() - same &&
         before[before.size() - 1 - sameEnd] == after[after.size() - 1 - sameEnd]) {
    ++sameEnd;
  }
  Remove(terminal, static_cast<glong>(same), static_cast<glong>(before.size() - same - sameEnd));
  const gchar* from = AtOffset(text, static_cast<glong>(same));
  const gchar* to = AtOffset(text, static_cast<glong>(after.size() - sameEnd));
  Insert(terminal, static_cast<glong>(same), std::string(from, to));
  if (caret != terminal->caret) {
    terminal->caret = caret;
    g_signal_emit_by_name(terminal, "text-caret-moved", caret);
  }
}

// The alert opens over the frame, which stops being active, and its button
// takes the focus.
void OpenBox(const char* message, const char* button) {
  if (tree.alert != nullptr) return;
  tree.alert = NewNode(WindowNodeType(), ATK_ROLE_ALERT, "Error", tree.application,
                       kShown | Bit(ATK_STATE_ACTIVE) | Bit(ATK_STATE_MODAL));
  Node* label = NewNode(TextNodeType(), ATK_ROLE_LABEL, message, tree.alert, kShown);
  g_free(label->text);
  label->text = g_strdup(message);
  tree.button = NewNode(NodeType(), ATK_ROLE_PUSH_BUTTON, button, tree.alert,
                        kShown | Bit(ATK_STATE_FOCUSABLE));
  FocusTerminal();
  SetState(tree.frame, ATK_STATE_ACTIVE, false);
  g_signal_emit_by_name(tree.application, "children-changed::add",
                        static_cast<gint>(tree.application->children->len - 1), tree.alert);
  g_signal_emit_by_name(tree.alert, "create");
  g_signal_emit_by_name(tree.alert, "activate");
  SetState(tree.button, ATK_STATE_FOCUSED, true);
}

void CloseBox() {
  if (tree.alert == nullptr) return;
  SetState(tree.button, ATK_STATE_FOCUSED, false);
  g_signal_emit_by_name(tree.alert, "deactivate");
  g_signal_emit_by_name(tree.alert, "destroy");
  Node* alert = tree.alert;
  tree.alert = nullptr;
  tree.button = nullptr;
  guint index = 0;
  g_ptr_array_find(tree.application->children, alert, &index);
  g_object_ref(alert);
  g_ptr_array_remove_index(tree.application->children, index);
  g_signal_emit_by_name(tree.application, "children-changed::remove", static_cast<gint>(index),
                        alert);
  g_object_unref(alert);
  SetState(tree.frame, ATK_STATE_ACTIVE, tree.focused);
  if (tree.focused) g_signal_emit_by_name(tree.frame, "activate");
  FocusTerminal();
}

// The main context is the process's own: the window's thread is the only
// one that runs it.
gint waitPriority = 0;

int PrepareWait(pollfd* fds, int room, int* timeoutMs) {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return 0;
  g_main_context_prepare(context, &waitPriority);
  gint timeout = -1;
  // A GPollFD is laid out as a pollfd.
  static_assert(sizeof(GPollFD) == sizeof(pollfd));
  gint count = g_main_context_query(context, waitPriority, &timeout,
                                    reinterpret_cast<GPollFD*>(fds), room);
  if (timeout >= 0 && (*timeoutMs < 0 || timeout < *timeoutMs)) *timeoutMs = timeout;
  return std::min(count, room);
}

void FinishWait(pollfd* fds, int count) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_check(context, waitPriority, reinterpret_cast<GPollFD*>(fds), count))
    g_main_context_dispatch(context);
  g_main_context_release(context);
}

void Dispatch() {
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

constexpr AccessibleConsole kAccessible = {
    .start = Start,
    .setTitle = SetTitle,
    .setFocused = SetFocused,
    .showScreen = ShowScreen,
    .openBox = OpenBox,
    .closeBox = CloseBox,
    .prepareWait = PrepareWait,
    .finishWait = FinishWait,
    .dispatch = Dispatch,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const AccessibleConsole* ConsoleAccessible() {
  return &kAccessible;
}

[[maybe_unused]] static constexpr AccessibleConsoleEntry kEntryHasItsType = ConsoleAccessible;
