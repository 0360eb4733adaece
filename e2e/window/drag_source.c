/* Test tool: drags files from a small window of its own onto a point of the screen, as a user
 * dragging from a file manager would, through XTest and the X drag-and-drop protocol. Like a
 * file manager, it offers the files both as a uri-list and as plain text.
 * Usage: drag_source X Y FILE-URI...  (X, Y: the drop point in root-window coordinates).
 * Exits 0 after the drop, 1 on a usage or display error. */
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>

enum { SRC_X = 10, SRC_Y = 10, SRC_SIZE = 120, STEPS = 12 };

static char **uris;
static int targetX, targetY, step = -8;

static void onDataGet(GtkWidget *w, GdkDragContext *c, GtkSelectionData *data, guint info,
                      guint time, gpointer user) {
  (void)w; (void)c; (void)time; (void)user;
  if (info == 0) {
    gtk_selection_data_set_uris(data, uris);
  } else {
    gchar *text = g_strjoinv("\n", uris);
    gtk_selection_data_set_text(data, text, -1);
    g_free(text);
  }
}

static gboolean tick(gpointer user) {
  Display *dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int srcX = SRC_X + SRC_SIZE / 2, srcY = SRC_Y + SRC_SIZE / 2;
  (void)user;
  if (step < 0) {
    /* Waiting for the window to settle on the screen. */
  } else if (step == 0) {
    XTestFakeMotionEvent(dpy, -1, srcX, srcY, CurrentTime);
  } else if (step == 1) {
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  } else if (step <= STEPS + 1) {
    int i = step - 1;
    XTestFakeMotionEvent(dpy, -1, srcX + (targetX - srcX) * i / STEPS,
                         srcY + (targetY - srcY) * i / STEPS, CurrentTime);
  } else if (step <= STEPS + 12) {
    /* Moves at the target for a while, so the drop site has answered the position even on a
     * busy machine before the button goes up. */
    XTestFakeMotionEvent(dpy, -1, targetX + (step & 1), targetY, CurrentTime);
  } else if (step == STEPS + 13) {
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  } else if (step == STEPS + 30) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  XFlush(dpy);
  step++;
  return G_SOURCE_CONTINUE;
}

static gboolean onMapped(GtkWidget *w, GdkEvent *e, gpointer user) {
  (void)w; (void)e; (void)user;
  g_timeout_add(40, (GSourceFunc)tick, NULL);
  return FALSE;
}

int main(int argc, char **argv) {
  static const GtkTargetEntry targets[] = {{(gchar *)"text/uri-list", 0, 0},
                                           {(gchar *)"text/plain", 0, 1}};
  GtkWidget *window, *box;
  if (argc < 4 || !gtk_init_check(&argc, &argv)) return 1;
  targetX = atoi(argv[1]);
  targetY = atoi(argv[2]);
  uris = argv + 3;
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), SRC_SIZE, SRC_SIZE);
  gtk_window_move(GTK_WINDOW(window), SRC_X, SRC_Y);
  box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 2, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(onDataGet), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(onMapped), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
