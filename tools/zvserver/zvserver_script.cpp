// Track scripts' messages: the server runs no scripts, it passes each message of the running
// session on to every racing client, the sender included, so every rider's script hears the same
// messages in the same order. A client's messages come out of an allowance that refills with
// time, as its chat does: one client's script cannot fill the others' message lists.
#include <cstdlib>
#include <cstring>

#include "tools/zvserver/zvserver.h"

namespace {

// "session text": the session this server runs now, a space, and at most the text a script may
// send, with no NUL in it.
int well_formed(const zvserver *s, const uint8_t *b, int len) {
    if (len < 2 || len > NET_MESSAGE_MAX || memchr(b, 0, (size_t)len)) return 0;
    char text[NET_MESSAGE_MAX + 1];
    memcpy(text, b, (size_t)len);
    text[len] = 0;
    char *end;
    unsigned long session = strtoul(text, &end, 10);
    return end != text && *end == ' ' && session == s->session &&
           strlen(end + 1) <= NET_SCRIPT_TEXT_MAX;
}

} // namespace

void zvserver_script(zvserver *s, zvserver_client *from, const uint8_t *b, int len, double now) {
    if (!well_formed(s, b, len)) return;
    double refill = s->cfg.chat_seconds > 0 ? (now - from->script_at) / s->cfg.chat_seconds : 0;
    from->script_at = now;
    from->script_tokens += refill;
    if (from->script_tokens > s->cfg.chat_burst) from->script_tokens = s->cfg.chat_burst;
    if (from->script_tokens < 1) {
        zvserver_log_refusal(s, now, "slot %d (%s): script messages over its allowance",
                             zvserver_slot(s, from), from->name);
        return;
    }
    from->script_tokens -= 1;
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (s->clients[i].stage == ZVS_RACING)
            zvserver_queue(s, &s->clients[i], NET_M_SCRIPT, b, len);
}
