// The time-stamped input event ring shared by every back end: 256 entries, oldest first, new
// events dropped while it is full. The window thread and the main thread both use it.
#include "platform/platform_input.h"

namespace {

int time_later(platform_time a, platform_time b) {
    return a.sec > b.sec || (a.sec == b.sec && a.usec > b.usec);
}

} // namespace

void platform_event_queue_clear(platform_event_queue *q) {
    std::lock_guard<std::mutex> hold(q->lock);
    q->head = 0;
    q->count = 0;
}

int platform_event_queue_push(platform_event_queue *q, int code, int pressed, platform_time t) {
    std::lock_guard<std::mutex> hold(q->lock);
    // When the ring is full the new event is dropped and 0 is returned, so the older events are
    // kept.
    if (q->count >= PLATFORM_EVENT_QUEUE_SIZE) return 0;
    // The free slot sits count places after head and wraps around; with 256 entries, head 250 and
    // count 10 give slot (250 + 10) % 256 = 4.
    platform_event &e = q->ring[(q->head + q->count) % PLATFORM_EVENT_QUEUE_SIZE];
    // Clearing the top bit means a stored code is never negative.
    e.code = code & 0x7fffffff;
    e.pressed = pressed ? 1 : 0;
    e.time = t;
    q->count++;
    return 1;
}

int platform_event_queue_pop(platform_event_queue *q, const platform_time *limit,
                             platform_event *ev) {
    std::lock_guard<std::mutex> hold(q->lock);
    if (q->count == 0) return 0;
    const platform_event &e = q->ring[q->head];
    // Only the oldest event is tested, so one stamped after the limit holds back every event
    // behind it. Because the test is strictly later, an event stamped exactly at the limit is
    // still delivered.
    if (limit && time_later(e.time, *limit)) return 0;
    // A null ev discards the event while still removing it.
    if (ev) *ev = e;
    q->head = (q->head + 1) % PLATFORM_EVENT_QUEUE_SIZE;
    q->count--;
    return 1;
}

double platform_seconds(platform_time t) {
    // For example, sec 3 and usec 250000 give 3.25.
    return t.sec + t.usec * 1e-6;
}

// A termination signal caught since the last read joins the queue as a close request.
static void take_termination(platform_input *in) {
    if (platform_take_termination())
        platform_event_queue_push(&in->queue, PLATFORM_CLOSE, 1, platform_clock());
}

int platform_next_event(platform_window *w, platform_event *ev) {
    platform_input *in = platform_window_input(w);
    if (!in) return 0;
    // Window messages are queued first, so a close from the window comes before a close from a
    // caught signal.
    platform_backend_pump(w);
    take_termination(in);
    if (platform_event_queue_pop(&in->queue, nullptr, ev)) return 1;
    // Devices are polled only when the queue was empty, and the pop is then tried once more. 0
    // means nothing arrived.
    platform_input_poll(in);
    return platform_event_queue_pop(&in->queue, nullptr, ev);
}

int platform_next_event_until(platform_window *w, platform_time limit, platform_event *ev) {
    platform_input *in = platform_window_input(w);
    if (!in) return 0;
    platform_backend_pump(w);
    take_termination(in);
    // An event later than the limit counts as no event, so 0 can come back while the queue still
    // holds events.
    if (platform_event_queue_pop(&in->queue, &limit, ev)) return 1;
    platform_input_poll(in);
    return platform_event_queue_pop(&in->queue, &limit, ev);
}

int platform_queue_button(platform_window *w, int code, int pressed) {
    platform_input *in = platform_window_input(w);
    if (!in) return 0;
    // The event is stamped with the current clock. A full ring gives 0.
    return platform_event_queue_push(&in->queue, code, pressed, platform_clock());
}
