// The editor's own files: "edinfo" (the gradients) and the POV-Ray scene
// export "track.pov", both in the track's folder of the home folder.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/util/msg.h"
#include "editor/editor_internal.h"
#include "world/objects.h"
#include "world/terrain.h"

namespace {

constexpr int LINE_BYTES = 1001;

// A null track folder counts as an empty one and gives "@/" plus the file name.
std::string track_name(const char* file) {
  return std::string("@") + (g_track_dir ? g_track_dir : "") + "/" + file;
}

// The keyword counts only when white space or the end follows it.
const char* after_keyword(const char* line, const char* keyword) {
  size_t n = strlen(keyword);
  if (strncmp(line, keyword, n) != 0) return nullptr;
  if (line[n] != 0 && !isspace((unsigned char)line[n])) return nullptr;
  return line + n;
}

// A scene identifier from a file name: from its last "/" (kept, as "_")
// to its last ".", a digit first behind "_", other characters "_".
std::string identifier(const char* name) {
  if (!name) name = "";
  // For example "@a/tree.srf" gives "_tree" and "2x4.srf" gives "_2x4". The dot is sought only
  // after the last slash, so a dot in a folder name cuts nothing.
  if (*name == '@') name++;
  const char* slash = strrchr(name, '/');
  const char* from = slash ? slash : name;
  const char* dot = strrchr(from, '.');
  const char* to = dot ? dot : from + strlen(from);
  std::string id;
  if (from < to && isdigit((unsigned char)*from)) id += '_';
  for (const char* c = from; c < to; c++) id += isalnum((unsigned char)*c) ? *c : '_';
  if (id.empty()) id = "_";
  return id;
}

// A name inside quotes: '"' and '\' escaped, control characters dropped,
// so a name from a track file can't end the string.
void quoted(DataStream* out, const char* name) {
  for (const char* c = name; *c; c++) {
    // Unsigned, so that bytes from 128 up, as in UTF-8 names, are not negative and taken for
    // control characters.
    unsigned char b = (unsigned char)*c;
    if (b < 32 || b == 127) continue;
    if (b == '"' || b == '\\') stream_putc(out, '\\');
    stream_putc(out, b);
  }
}

struct Declared {
  std::string name, id;
};

// One identifier per distinct model name, never repeating another or the
// scene's own three objects.
const std::string& model_identifier(std::vector<Declared>* table, const char* name, int* fresh) {
  // Looks the name up first, so a repeated model gets its old identifier and fresh = 0, which
  // tells the caller not to declare it again. The returned reference points into the table and may
  // dangle after the next push_back, so callers must copy it.
  for (Declared& d : *table)
    if (d.name == name) {
      *fresh = 0;
      return d.id;
    }
  std::string base = identifier(name), id = base;
  auto taken = [&](const std::string& s) {
    if (s == "statues" || s == "billboards" || s == "ground") return true;
    for (const Declared& d : *table)
      if (d.id == s) return true;
    return false;
  };
  // Different names can reduce to one identifier: "a/tree.srf" and "b/tree.srf" both give "_tree",
  // and the second becomes "_tree_2".
  for (int k = 2; taken(id); k++) id = base + "_" + std::to_string(k);
  table->push_back({name, id});
  *fresh = 1;
  return table->back().id;
}

}  // namespace

void editor_pov_identifier(DataStream* stream, const char* name) {
  stream_puts(stream, identifier(name).c_str());
}

// Reads the lines that editor_edinfo_print writes and appends to the gradients already in the
// list. Lines with another keyword, too few numbers or unusable values are skipped and reading
// goes on.
void editor_edinfo_parse(DataStream* stream) {
  char line[LINE_BYTES];
  while (stream_gets(stream, line, sizeof line)) {
    const char* p = line;
    while (*p && isspace((unsigned char)*p)) p++;
    if (const char* rest = after_keyword(p, "add_gradient")) {
      float v[4];
      if (sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) continue;
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
          !std::isfinite(v[3]))
        continue;
      // Adding a gradient also selects it, which is how the add_point lines that follow find their
      // owner; the order of lines in the file therefore matters.
      Gradient* g = editor_gradient_add();
      if (!g) continue;
      g->start[0] = v[0], g->start[1] = v[1], g->end[0] = v[2], g->end[1] = v[3];
    } else if (const char* rest = after_keyword(p, "add_point")) {
      int type;
      float d, h;
      if (sscanf(rest, "%d %f %f", &type, &d, &h) != 3) continue;
      // A height no terrain file can hold would reach the ground through a
      // brush and spoil the next save.
      if (!std::isfinite(d) || !(fabsf(h) <= TERRAIN_HEIGHT_LIMIT)) continue;
      Gradient* g = editor_gradient_selected();
      if (g) editor_gradient_push_point(g, d, h, type == 1 ? 1 : 0);
    }
  }
}

// A file that can't be opened is passed over without a message, leaving the gradients as they are.
void editor_edinfo_read() {
  DataStream* in = data_open(track_name("edinfo").c_str(), "rb");
  if (!in) return;
  editor_edinfo_parse(in);
  data_close(in);
  editor_status("OK");
}

// Each gradient is followed at once by its own points, in profile order, as the parser needs. The
// points and types arrays run in parallel, so one index serves both.
void editor_edinfo_print(DataStream* out) {
  const Gradient* gs = (const Gradient*)g_editor.gradients.items;
  for (int i = 0; i < g_editor.gradients.count; i++) {
    const Gradient& g = gs[i];
    stream_printf(out, "add_gradient %f %f %f %f\n", g.start[0], g.start[1], g.end[0], g.end[1]);
    const ProfilePoint* p = (const ProfilePoint*)g.points.items;
    const uint8_t* t = (const uint8_t*)g.types.items;
    for (int k = 0; k < g.points.count; k++)
      stream_printf(out, "add_point %d %f %f\n", t[k], p[k].distance, p[k].height);
  }
}

// Returns 1 only once the replacement has been completed; a failed open and a failed finish both
// end in data_replace_tell and 0.
int editor_edinfo_write() {
  std::string name = track_name("edinfo");
  DataStream* out = data_replace_open(name.c_str());
  if (out) editor_edinfo_print(out);
  if (out && data_replace_end(out, name.c_str())) return 1;
  data_replace_tell(name.c_str());
  return 0;
}

// Writes each distinct model once as a declaration, then the statues as a union referring to
// those, then the billboards and the ground. Declarations must come first because POV-Ray needs an
// identifier declared before its use.
int editor_pov_export() {
  std::string name = track_name("track.pov");
  DataStream* out = data_replace_open(name.c_str());
  if (!out) {
    data_replace_tell(name.c_str());
    return 0;
  }
  const Statue* statues = (const Statue*)g_statues.items;
  std::vector<Declared> table;
  // One entry per statue, filled in the first loop and read in the second; it stays empty for a
  // statue without a model, which both loops skip.
  std::vector<std::string> ids((size_t)g_statues.count);
  for (int i = 0; i < g_statues.count; i++) {
    const Statue& s = statues[i];
    if (!s.model) continue;
    const char* model = s.model_name ? s.model_name : model_name(s.model);
    int fresh;
    // The assignment copies the string, since the table may move its entries when the next model
    // is added.
    ids[i] = model_identifier(&table, model ? model : "", &fresh);
    if (!fresh) continue;
    stream_printf(out, "#declare %s = ", ids[i].c_str());
    model_write_pov(s.model, out);
  }
  if (g_statues.count > 0) {
    stream_puts(out, "#declare statues = union {\n");
    for (int i = 0; i < g_statues.count; i++) {
      const Statue& s = statues[i];
      if (!s.model) continue;
      stream_printf(out, "\tobject {\n\t\t%s\n", ids[i].c_str());
      if (s.texture_name && *s.texture_name) {
        size_t n = strlen(s.texture_name);
        // The length test keeps n - 4 inside the string and asks for at least one character before
        // ".ppm". Names with any other ending are declared as png.
        const char* kind = n >= 5 && strcmp(s.texture_name + n - 4, ".ppm") == 0 ? "ppm" : "png";
        stream_printf(out, "\t\ttexture { uv_mapping pigment { image_map { %s \"", kind);
        quoted(out, s.texture_name[0] == '@' ? s.texture_name + 1 : s.texture_name);
        // The negative scale turns the image upside down along its v axis.
        stream_puts(out, "\"} } scale <1,-1,1> }\n");
      }
      const float* m = s.orientation;
      // The nine values go out transposed, by columns of the stored array: m[0], m[3], m[6] first.
      // The last three are the matrix's own translation, left at zero because the next line moves
      // the statue after it is turned.
      stream_printf(out, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1],
                    m[4], m[7], m[2], m[5], m[8]);
      stream_printf(out, "\t\ttranslate <%f,%f,%f>\n\t}\n", s.x, s.y, s.z);
    }
    stream_puts(out, "}\n");
  }
  stream_puts(out, "#declare billboards = union {\n");
  const Billboard* boards = (const Billboard*)g_billboards.items;
  for (int i = 0; i < g_billboards.count; i++) {
    const Billboard& b = boards[i];
    if (!b.texture_name || !*b.texture_name) continue;
    stream_puts(out, "object {\n\t");
    // The texture's identifier followed by "()" is a macro call in POV-Ray, placed inside an
    // object and moved to the billboard's position.
    editor_pov_identifier(out, b.texture_name);
    stream_printf(out, "()\n\ttranslate <%f,%f,%f>\n}\n", b.x, b.y, b.z);
  }
  stream_puts(out, "}\n");
  const Terrain* t = g_editor.terrain;
  // A height field fills the unit cube. The first scale and translate mirror it in place, z
  // becoming 1 - z, and the rest stretch it to world size. With heights from 10 to 60, a sample of
  // 0.5 becomes 25 and then, raised by the minimum, 35.
  stream_printf(out,
                "#declare ground = height_field {\n\tpng \"terrain.png\"\n"
                "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n"
                "\ttranslate <0,%f,0>\n}\n",
                t->world_size, t->max_height - t->min_height, t->world_size, t->min_height);
  if (data_replace_end(out, name.c_str())) return 1;
  data_replace_tell(name.c_str());
  return 0;
}
