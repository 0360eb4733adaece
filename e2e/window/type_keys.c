/* Test tool: types into a window through XTest, as a user at the keyboard would, after putting
 * the pointer over the window and giving it the input focus (Xvfb runs without a window manager).
 * Usage: type_keys WINDOW-ID STEP...
 *   STEP "=NAME" presses the key with that keysym name ("=Return"); "=ctrl+NAME" holds Control
 *   while pressing it ("=ctrl+a"). Any other STEP is typed character by character (printable
 *   ASCII only).
 * Waits (up to a minute) for the window to be mapped first.
 * Exits 0 once the server has taken every event, 1 on a usage or display error. */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int press(Display *dpy, KeySym sym, int withControl) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
  int shifted;
  if (code == 0) {
    fprintf(stderr, "type_keys: no key for keysym 0x%lx\n", (unsigned long)sym);
    return 0;
  }
  /* A character on the key's second level (upper case, most punctuation) needs Shift. */
  shifted = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym;
  if (withControl) XTestFakeKeyEvent(dpy, control, True, CurrentTime);
  if (shifted) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
  if (withControl) XTestFakeKeyEvent(dpy, control, False, CurrentTime);
  XSync(dpy, False);
  return 1;
}

static int step(Display *dpy, const char *text) {
  if (text[0] == '=') {
    const char *name = text + 1;
    int withControl = strncmp(name, "ctrl+", 5) == 0;
    KeySym sym;
    if (withControl) name += 5;
    sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
      fprintf(stderr, "type_keys: unknown key %s\n", name);
      return 0;
    }
    return press(dpy, sym, withControl);
  }
  for (const char *c = text; *c; ++c) {
    /* Printable ASCII keysyms equal their character codes. */
    if (*c < 0x20 || *c > 0x7e) {
      fprintf(stderr, "type_keys: cannot type character 0x%02x\n", (unsigned char)*c);
      return 0;
    }
    if (!press(dpy, (KeySym)(unsigned char)*c, 0)) return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  Display *dpy;
  Window target;
  XWindowAttributes attrs;
  Window child;
  int rootX, rootY, eventBase, errorBase, major, minor;
  if (argc < 3) return 1;
  target = (Window)strtoul(argv[1], NULL, 0);
  dpy = XOpenDisplay(NULL);
  if (!dpy || !XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor)) return 1;
  /* A window is listed as soon as it exists; keys can only go to it once it is on the screen. */
  for (int tries = 0;; ++tries) {
    if (!XGetWindowAttributes(dpy, target, &attrs)) return 1;
    if (attrs.map_state == IsViewable) break;
    if (tries == 1200) {
      fprintf(stderr, "type_keys: window 0x%lx never appeared on the screen\n", (unsigned long)target);
      return 1;
    }
    usleep(50 * 1000);
  }
  XTranslateCoordinates(dpy, target, attrs.root, attrs.width / 2, attrs.height / 2, &rootX, &rootY,
                        &child);
  XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
  XSetInputFocus(dpy, target, RevertToPointerRoot, CurrentTime);
  XSync(dpy, False);
  for (int i = 2; i < argc; ++i) {
    if (!step(dpy, argv[i])) {
      XCloseDisplay(dpy);
      return 1;
    }
  }
  XCloseDisplay(dpy);
  return 0;
}
