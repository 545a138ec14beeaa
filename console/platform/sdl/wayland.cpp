/*
 * Opens a short-lived connection to the compositor, lets NoteGlobal record in a WaylandCompositor
 * what the registry announces, and closes it. The listener holds a pointer to that local value, so
 * the registry is destroyed before the function returns.
 */
#include "console/platform/sdl/wayland.h"

#include <wayland-client.h>

#include <cstring>

namespace {

void NoteGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto& compositor = *static_cast<WaylandCompositor*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0) compositor.seat = WaylandSeat::offered;
  if (GlobalOfDialogPlacer(interface)) compositor.placesDialogs = true;
}

// Nothing to do, but libwayland needs a handler for each event it dispatches.
void NoteGlobalRemoved(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {NoteGlobal, NoteGlobalRemoved};

}  // namespace

bool GlobalOfDialogPlacer(const char* interface) {
  return std::strcmp(interface, "org_kde_plasma_shell") == 0 ||
         std::strcmp(interface, "zwlr_layer_shell_v1") == 0;
}

// The registry lists every global the compositor has as the first round
// trip ends; the connection is closed again before SDL makes its own.
WaylandCompositor AskWaylandCompositor() {
  WaylandCompositor compositor = {WaylandSeat::none, false};
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return {WaylandSeat::noCompositor, false};
  wl_registry* registry = wl_display_get_registry(display);
  // Each step runs only if the one before worked; the round trip dispatches the announcements to
  // NoteGlobal.
  bool answered = registry != nullptr &&
                  wl_registry_add_listener(registry, &kRegistryListener, &compositor) == 0 &&
                  wl_display_roundtrip(display) >= 0;
  if (registry != nullptr) wl_registry_destroy(registry);
  wl_display_disconnect(display);
  // A failed exchange drops whatever was noted so far.
  if (!answered) return {WaylandSeat::noCompositor, false};
  return compositor;
}
