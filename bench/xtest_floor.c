/* The machine's floor for striking keys on time: sends key events through XTEST at their due
 * times from a thread under SCHED_FIFO, with its memory locked, and nothing else. Reads the
 * events from a file of lines "<µs from the start> <keycode> <1 down | 0 up>" in time order;
 * the start is `lead_in_ms` after the program is ready, as a play's 1 s lead-in.
 *
 * Usage: velmora_bench_floor <events file> <lead_in_ms>   (DISPLAY names the X server)
 * Exits 1 saying which step failed; a refused SCHED_FIFO is noted on stderr and it goes on.
 */
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

struct key_event {
    long long due_us;
    unsigned char keycode;
    int down;
};

struct play {
    xcb_connection_t* connection;
    struct key_event* events;
    size_t count;
    struct timespec start;
};

static struct timespec after(struct timespec start, long long us) {
    long long ns = start.tv_nsec + (us % 1000000) * 1000;
    start.tv_sec += (time_t)(us / 1000000 + ns / 1000000000);
    start.tv_nsec = (long)(ns % 1000000000);
    return start;
}

static void* strike(void* argument) {
    struct play* play = argument;
    for (size_t i = 0; i < play->count; ++i) {
        struct timespec due = after(play->start, play->events[i].due_us);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) == EINTR) {
        }
        xcb_test_fake_input(play->connection,
                            play->events[i].down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                            play->events[i].keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(play->connection);
    }
    free(xcb_get_input_focus_reply(play->connection, xcb_get_input_focus(play->connection), NULL));
    return NULL;
}

static int read_events(const char* path, struct play* play) {
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        fprintf(stderr, "cannot open %s: %s\n", path, strerror(errno));
        return 0;
    }
    size_t room = 1024;
    play->events = malloc(room * sizeof *play->events);
    long long due_us = 0;
    unsigned keycode = 0;
    int down = 0;
    while (play->events != NULL && fscanf(file, "%lld %u %d", &due_us, &keycode, &down) == 3) {
        if (play->count == room) {
            room *= 2;
            play->events = realloc(play->events, room * sizeof *play->events);
            if (play->events == NULL) {
                break;
            }
        }
        play->events[play->count].due_us = due_us;
        play->events[play->count].keycode = (unsigned char)keycode;
        play->events[play->count].down = down;
        ++play->count;
    }
    fclose(file);
    if (play->events == NULL) {
        fprintf(stderr, "out of memory reading %s\n", path);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <events file> <lead_in_ms>\n", argv[0]);
        return 2;
    }
    struct play play = {0};
    if (!read_events(argv[1], &play)) {
        return 1;
    }
    play.connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(play.connection)) {
        fprintf(stderr, "cannot connect to the X server named by DISPLAY\n");
        return 1;
    }
    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) {
        fprintf(stderr, "mlockall refused: %s\n", strerror(errno));
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_FIFO);
    struct sched_param priority = {.sched_priority = 20};
    pthread_attr_setschedparam(&attributes, &priority);
    clock_gettime(CLOCK_MONOTONIC, &play.start);
    play.start = after(play.start, atoll(argv[2]) * 1000);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, strike, &play);
    if (failed == EPERM) {
        fprintf(stderr, "SCHED_FIFO refused: the floor runs at ordinary priority\n");
        failed = pthread_create(&thread, NULL, strike, &play);
    }
    if (failed != 0) {
        fprintf(stderr, "cannot start the striking thread: %s\n", strerror(failed));
        return 1;
    }
    pthread_join(thread, NULL);
    xcb_disconnect(play.connection);
    free(play.events);
    return 0;
}
