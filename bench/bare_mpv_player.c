/* The floor of the player benchmark: libmpv driven directly into one plain X11 window, with the
 * options given as name=value arguments (the player benchmark passes the program's own set).
 * Reads commands from standard input, one a line, and answers each with one line:
 *   play URL    makes the player when there is none, loads URL; "ms <t>" at the playback restart
 *   seek SECS   seeks there; "ms <t>" at the playback restart
 *   wait SECS   plays on for SECS; "ok"
 *   reset       restarts the peak-memory count; "ok"
 *   usage       "cpu <seconds> hwm <kB> rss <kB>" of this process
 *   stop        destroys the player; "ok"
 * Each time runs from the command's arrival to the restart event. */
#include <X11/Xlib.h>
#include <mpv/client.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

enum { kWidth = 1280, kHeight = 720 };

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Every event still queued, dropped. */
static void drain(mpv_handle* mpv) {
  while (mpv_wait_event(mpv, 0)->event_id != MPV_EVENT_NONE) {
  }
}

/* Waits for the playback restart that follows the event first (START_FILE or SEEK); 0 on it,
 * -1 when the file ended or the player shut down first. */
static int wait_restart(mpv_handle* mpv, mpv_event_id first) {
  int primed = 0;
  for (;;) {
    mpv_event* event = mpv_wait_event(mpv, 30);
    if (event->event_id == MPV_EVENT_NONE || event->event_id == MPV_EVENT_SHUTDOWN) return -1;
    if (event->event_id == first) primed = 1;
    if (primed && event->event_id == MPV_EVENT_END_FILE) {
      mpv_event_end_file* end = event->data;
      if (end->reason == MPV_END_FILE_REASON_ERROR) return -1;
    }
    if (primed && event->event_id == MPV_EVENT_PLAYBACK_RESTART) return 0;
  }
}

static mpv_handle* make_player(Window window, int argc, char** argv) {
  mpv_handle* mpv = mpv_create();
  if (!mpv) return NULL;
  char wid[32];
  snprintf(wid, sizeof wid, "%lu", (unsigned long)window);
  int failed = mpv_set_option_string(mpv, "wid", wid) < 0;
  for (int i = 1; i < argc && !failed; ++i) {
    char* equals = strchr(argv[i], '=');
    if (!equals) {
      failed = 1;
      break;
    }
    *equals = '\0';
    if (mpv_set_option_string(mpv, argv[i], equals + 1) < 0) {
      fprintf(stderr, "bare: option %s refused\n", argv[i]);
      failed = 1;
    }
    *equals = '=';
  }
  if (failed || mpv_initialize(mpv) < 0) {
    mpv_terminate_destroy(mpv);
    return NULL;
  }
  return mpv;
}

static long status_kb(const char* key) {
  FILE* file = fopen("/proc/self/status", "r");
  if (!file) return -1;
  char line[256];
  long value = -1;
  size_t length = strlen(key);
  while (fgets(line, sizeof line, file))
    if (strncmp(line, key, length) == 0) value = strtol(line + length, NULL, 10);
  fclose(file);
  return value;
}

static void answer_ms(int code, double start) {
  if (code == 0) {
    printf("ms %.3f\n", now_ms() - start);
  } else {
    printf("error\n");
  }
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "bare: no X display\n");
    return 1;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0,
                                      0, BlackPixel(display, DefaultScreen(display)));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);

  mpv_handle* mpv = NULL;
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = '\0';
    double start = now_ms();
    if (strncmp(line, "play ", 5) == 0) {
      if (!mpv) mpv = make_player(window, argc, argv);
      if (!mpv) {
        printf("error\n");
        continue;
      }
      drain(mpv);
      const char* load[] = {"loadfile", line + 5, "replace", NULL};
      int code = mpv_command(mpv, load);
      if (code >= 0) code = mpv_set_property_string(mpv, "pause", "no");
      answer_ms(code < 0 ? -1 : wait_restart(mpv, MPV_EVENT_START_FILE), start);
    } else if (strncmp(line, "seek ", 5) == 0 && mpv) {
      drain(mpv);
      const char* seek[] = {"seek", line + 5, "absolute", NULL};
      int code = mpv_command(mpv, seek);
      answer_ms(code < 0 ? -1 : wait_restart(mpv, MPV_EVENT_SEEK), start);
    } else if (strncmp(line, "wait ", 5) == 0) {
      double end = start + atof(line + 5) * 1e3;
      while (now_ms() < end) {
        if (mpv) {
          mpv_wait_event(mpv, (end - now_ms()) / 1e3);
        } else {
          struct timespec pause = {0, 10 * 1000 * 1000};
          nanosleep(&pause, NULL);
        }
      }
      printf("ok\n");
    } else if (strcmp(line, "reset") == 0) {
      FILE* refs = fopen("/proc/self/clear_refs", "w");
      if (refs) {
        fputs("5", refs);
        fclose(refs);
      }
      printf("ok\n");
    } else if (strcmp(line, "usage") == 0) {
      struct rusage usage;
      getrusage(RUSAGE_SELF, &usage);
      double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                   (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
      printf("cpu %.3f hwm %ld rss %ld\n", cpu, status_kb("VmHWM:"), status_kb("VmRSS:"));
    } else if (strcmp(line, "stop") == 0) {
      if (mpv) mpv_terminate_destroy(mpv);
      mpv = NULL;
      printf("ok\n");
    } else {
      printf("error\n");
    }
  }
  if (mpv) mpv_terminate_destroy(mpv);
  XCloseDisplay(display);
  return 0;
}
