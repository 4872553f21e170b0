// Chat: a client's console text goes to everyone as "name: text". Each client has an allowance
// of lines that refills with time, so nobody can bury the others' messages or the log; control
// characters become spaces, so a line of chat stays one line wherever it is shown. And the
// server's own lines about who joins.
#include <cstring>

#include "tools/zvserver/zvserver.h"

void zvserver_clean_text(char *out, int max, const uint8_t *p, int len) {
    int n = 0;
    for (int i = 0; i < len && n < max && p[i]; i++)
        out[n++] = p[i] < 32 || p[i] == 127 ? ' ' : (char)p[i];
    out[n] = 0;
}

void zvserver_chat(zvserver *s, zvserver_client *from, const uint8_t *b, int len, double now) {
    double refill = s->cfg.chat_seconds > 0 ? (now - from->chat_at) / s->cfg.chat_seconds : 0;
    from->chat_at = now;
    from->chat_tokens += refill;
    if (from->chat_tokens > s->cfg.chat_burst) from->chat_tokens = s->cfg.chat_burst;
    if (from->chat_tokens < 1) {
        if (now - from->chat_warned_at >= 10) {
            from->chat_warned_at = now;
            const char warn[] = "Server: too much chat, lines dropped";
            zvserver_queue(s, from, NET_M_CHAT, warn, (int)sizeof warn - 1);
            zvserver_log(s, "slot %d (%s): chat over its allowance", zvserver_slot(s, from),
                         from->name);
        }
        return;
    }
    from->chat_tokens -= 1;
    char text[NET_MESSAGE_MAX + 1], line[NET_MESSAGE_MAX + 80];
    zvserver_clean_text(text, NET_MESSAGE_MAX, b, len);
    int n = snprintf(line, sizeof line, "%s: %s", from->name[0] ? from->name : "?", text);
    if (n > NET_MESSAGE_MAX) n = NET_MESSAGE_MAX;
    zvserver_log(s, "chat %s", line);
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (s->clients[i].stage != ZVS_FREE) zvserver_queue(s, &s->clients[i], NET_M_CHAT, line, n);
}

void zvserver_announce_join(zvserver *s, const zvserver_client *c, double now) {
    if (s->joined_count == 0) {
        s->joined_at = now;
        s->joined_first = zvserver_slot(s, c);
    }
    const char *name = c->name;
    size_t n = strlen(s->joined);
    // Names that no longer fit are counted: "... and 3 more joined".
    if (n + strlen(name) + 2 < sizeof s->joined) {
        snprintf(s->joined + n, sizeof s->joined - n, "%s%s", n ? ", " : "", name);
        s->joined_named++;
    }
    s->joined_count++;
}

void zvserver_announce_flush(zvserver *s, double now) {
    if (s->joined_count == 0 || now - s->joined_at < 1.0) return;
    char line[sizeof s->joined + 32];
    if (s->joined_named < s->joined_count)
        snprintf(line, sizeof line, "%s and %d more joined", s->joined,
                 s->joined_count - s->joined_named);
    else
        snprintf(line, sizeof line, "%s joined", s->joined);
    const zvserver_client *alone = s->joined_count == 1 ? &s->clients[s->joined_first] : nullptr;
    s->joined[0] = 0;
    s->joined_count = s->joined_named = 0;
    zvserver_announce(s, alone, line);
}
