// Datagrams from anyone, handled by the race server: input byte 0 picks one of four senders for
// each packet (and, with bit 7, whether the packet carries the slot and key the sender was last
// welcomed with, as a real client's would), then (16-bit length, bytes); the clock moves a tic
// per packet. Sent files land in a scratch folder so that the transfer commands are reached too.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/zvserver/zvserver.h"

namespace {

struct welcomed {
    uint8_t slot_key[8]; // as a welcome gives them
    uint8_t id[4];       // the client id of the contact that earned it
    int have;
} g_welcome[5];

void capture(void *, uint32_t, uint16_t port, const uint8_t *b, int n) {
    if (port < 5 && n >= 13 && b[0] == NET_S_WELCOME) {
        memcpy(g_welcome[port].slot_key, b + 1, 8);
        g_welcome[port].have = 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static zvserver s;
    static int ready;
    if (!ready) {
        zvserver_config cfg;
        zvserver_config_defaults(&cfg);
        cfg.max_clients = 4;
        cfg.upload_max_kb = 4;
        char tmpl[] = "/tmp/zv_fuzz_upload_XXXXXX";
        if (mkdtemp(tmpl)) snprintf(cfg.upload_dir, sizeof cfg.upload_dir, "%s", tmpl);
        zvserver_init(&s, &cfg);
        s.log = nullptr;
        s.send = capture;
        snprintf(s.track_dir, sizeof s.track_dir, "tracks/pinehollow");
        ready = 1;
    }
    for (int i = 0; i < s.cfg.max_clients; i++)
        zvserver_upload_drop(&s, &s.clients[i]);
    memset(s.clients, 0, sizeof(zvserver_client) * (size_t)s.cfg.max_clients);
    memset(g_welcome, 0, sizeof g_welcome);
    s.session = 1;
    s.tic = 0;
    s.tic_start = 1.0;
    // A fixed secret: the same input, the same keys.
    memset(s.secret, 7, sizeof s.secret);
    zvserver_strokes_reset(&s);
    double now = 1.0;
    size_t off = 0;
    uint8_t packet[2048];
    while (off + 3 <= size) {
        uint16_t port = (uint16_t)(1 + data[off] % 4);
        int keyed = data[off] & 0x80;
        size_t n = (size_t)(data[off + 1] | data[off + 2] << 8);
        off += 3;
        if (n > size - off) n = size - off;
        if (n > sizeof packet) n = sizeof packet;
        memcpy(packet, data + off, n);
        if (packet[0] == NET_C_CONTACT && n >= 17) memcpy(g_welcome[port].id, packet + 13, 4);
        if (keyed && g_welcome[port].have && n >= 9) {
            memcpy(packet + 1, g_welcome[port].slot_key, 8);
            if (packet[0] == NET_C_INFO && n >= 21) memcpy(packet + 17, g_welcome[port].id, 4);
        }
        zvserver_handle(&s, 0x0100007f, port, packet, (int)n, now);
        now += 1.0 / 128;
        zvserver_update(&s, now);
        off += n;
    }
    return 0;
}
