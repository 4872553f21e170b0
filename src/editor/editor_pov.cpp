// The scene for the POV-Ray ray tracer: each statue model declared once as a mesh, the statues
// placed with their rotation and position, the billboards as calls of macros named for their
// pictures (the scene's author supplies those), and the ground as a height field of
// terrain.png. Statues whose model does not load are left out with their declaration.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "editor/editor_main.h"
#include "editor/editor_save.h"
#include "render/render_model.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

namespace {

// editor_pov_identifier keeps at most IDENT_MAX - 1 characters.
enum { IDENT_MAX = 1024 };

// The model of statue i when it loads; null otherwise.
const render_model *statue_model(int i) {
    // A statue with no model name gives null. Both passes call this, so a statue is declared and
    // placed only when its model loads.
    const char *m = objects.statues[i].model;
    return m ? render_model_load(m) : nullptr;
}

void declare_models(FILE *out) {
    for (int i = 0; i < objects.statue_count; i++) {
        const char *m = objects.statues[i].model;
        const render_model *model = statue_model(i);
        if (!model) continue;
        // A model is declared only at the first statue naming it, found by scanning all earlier
        // statues, so the scan grows with the square of the statue count.
        int seen = 0;
        for (int j = 0; j < i && !seen; j++)
            seen = objects.statues[j].model && strcmp(objects.statues[j].model, m) == 0;
        if (seen) continue;
        // Built from the same name by the same function, so it matches the identifier
        // place_statues writes.
        char id[IDENT_MAX];
        editor_pov_identifier(m, id, sizeof id);
        fprintf(out, "#declare %s = ", id);
        render_model_export_pov(model, out);
    }
}

void place_statues(FILE *out) {
    fprintf(out, "#declare statues = union {\n");
    for (int i = 0; i < objects.statue_count; i++) {
        const track_statue *s = &objects.statues[i];
        if (!statue_model(i)) continue;
        char id[IDENT_MAX];
        editor_pov_identifier(s->model, id, sizeof id);
        fprintf(out, "\tobject {\n\t\t%s\n", id);
        if (s->texture) {
            size_t n = strlen(s->texture);
            // "ppm" only when the name ends in ".ppm" with at least one character before it;
            // anything else is treated as png.
            const char *kind = n >= 5 && strcmp(s->texture + n - 4, ".ppm") == 0 ? "ppm" : "png";
            const char *file = s->texture[0] == '@' ? s->texture + 1 : s->texture;
            fprintf(out,
                    "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> "
                    "}\n",
                    kind, file);
        }
        const float *r = s->rot;
        // rot is read as a 3x3 row-major matrix and written column by column (transposed), with a
        // zero translation. The position comes from the translate that follows.
        fprintf(out, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", (double)r[0], (double)r[3],
                (double)r[6], (double)r[1], (double)r[4], (double)r[7], (double)r[2], (double)r[5],
                (double)r[8]);
        fprintf(out, "\t\ttranslate <%f,%f,%f>\n", (double)s->x, (double)s->y, (double)s->z);
        fprintf(out, "\t}\n");
    }
    fprintf(out, "}\n");
}

void place_billboards(FILE *out) {
    fprintf(out, "#declare billboards = union {\n");
    for (int i = 0; i < objects.billboard_count; i++) {
        const track_billboard *b = &objects.billboards[i];
        // Unnamed billboards are skipped. Each other one calls a macro named from its picture,
        // with no arguments.
        if (!b->name) continue;
        char id[IDENT_MAX];
        editor_pov_identifier(b->name, id, sizeof id);
        fprintf(out, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n", id, (double)b->x,
                (double)b->y, (double)b->z);
    }
    fprintf(out, "}\n");
}

void ground(FILE *out) {
    // Brings top and bottom up to date before they scale the height field.
    track_terrain_update_range();
    double s = terrain.extent;
    fprintf(out, "#declare ground = height_field {\n\tpng \"terrain.png\"\n");
    // The unit height field is mirrored in z and shifted back into 0..1, then stretched to extent
    // by (top - bottom). With extent 384, bottom -2 and top 10, the ground spans y -2 to 10.
    fprintf(out, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", s,
            (double)terrain.top - (double)terrain.bottom, s);
    fprintf(out, "\ttranslate <0,%f,0>\n}\n", (double)terrain.bottom);
}

} // namespace

// Drops a leading '@', everything before the last '/' and everything from the last '.', and turns
// each non-alphanumeric character into '_'. "@a/tree-2.obj" gives "_tree_2" (the slash itself
// becomes '_'), and a bare "3ramp" gives "_3ramp". A null name gives "".
void editor_pov_identifier(const char *name, char *out, size_t size) {
    if (!size) return;
    out[0] = 0;
    if (!name) return;
    if (name[0] == '@') name++;
    const char *slash = strrchr(name, '/');
    const char *from = slash ? slash : name;
    const char *dot = strrchr(from, '.');
    const char *to = dot ? dot : from + strlen(from);
    size_t n = 0;
    if (!slash && isdigit((unsigned char)*from) && n + 1 < size) out[n++] = '_';
    for (const char *p = from; p < to && n + 1 < size; p++)
        out[n++] = isalnum((unsigned char)*p) ? *p : '_';
    out[n] = 0;
}

char *editor_format_pov(size_t *len) {
    if (!track_terrain_present()) return nullptr;
    char *text = nullptr;
    size_t size = 0;
    // The stream writes into a malloc'd buffer that grows as needed; text and size are final only
    // after fclose.
    FILE *out = open_memstream(&text, &size);
    if (!out) return nullptr;
    declare_models(out);
    place_statues(out);
    place_billboards(out);
    ground(out);
    int ok = fclose(out) == 0;
    if (!ok || !text) {
        free(text);
        return nullptr;
    }
    // The stream's buffer comes from malloc; hand out one from the program's allocator.
    char *copy = (char *)zv_alloc(size + 1);
    // size leaves out the terminating null the stream adds, so size + 1 bytes copy it too.
    memcpy(copy, text, size + 1);
    free(text);
    *len = size;
    return copy;
}

// Does nothing before the editor has started. A missing terrain or a failed write both end in the
// same message.
int editor_export_pov(void) {
    if (!editor.started) return 0;
    size_t len = 0;
    char *text = editor_format_pov(&len);
    char name[EDITOR_DIR_MAX + 32];
    snprintf(name, sizeof name, "@%s/track.pov", editor.dir);
    int ok = text && editor_write_file(name, text, len);
    zv_free(text);
    if (!ok) zv_message_add("Can't open 'track.pov'\n");
    return ok;
}
