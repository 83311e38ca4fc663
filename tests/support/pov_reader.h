// A small reader of the scene text the editor exports, enough to check it
// (no renderer): tokens, braces, "#declare", vectors, strings with their
// escapes, macro calls, and mesh2 blocks picked apart.
//
//   PovScene scene;
//   if (!pov_read(text, &scene)) FAIL() << scene.error;
//   const PovItem& ground = scene.declares["ground"];   // height_field {...}
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// One item: a word (with its block when braces follow), a number, a
// string, a vector <a,b,...> or a call word().
struct PovItem {
  enum Kind { WORD, NUMBER, STRING, VECTOR, BLOCK, CALL } kind = WORD;
  std::string text;             // word, block or call name; string contents
  double number = 0;
  std::vector<double> vector;
  std::vector<PovItem> items;  // a block's contents in order

  // The first child block of that name, null for none.
  const PovItem* block(const std::string& name) const {
    for (const PovItem& item : items)
      if (item.kind == BLOCK && item.text == name) return &item;
    return nullptr;
  }
  // Every child block of that name.
  std::vector<const PovItem*> blocks(const std::string& name) const {
    std::vector<const PovItem*> out;
    for (const PovItem& item : items)
      if (item.kind == BLOCK && item.text == name) out.push_back(&item);
    return out;
  }
  // The vectors that follow the word name among the items ("translate"),
  // in order.
  std::vector<std::vector<double>> after(const std::string& name) const {
    std::vector<std::vector<double>> out;
    for (size_t i = 0; i + 1 < items.size(); i++)
      if (items[i].kind == WORD && items[i].text == name && items[i + 1].kind == PovItem::VECTOR)
        out.push_back(items[i + 1].vector);
    return out;
  }
};

struct PovScene {
  std::map<std::string, PovItem> declares;
  std::vector<std::string> order;  // the declared names in file order
  std::string error;
};

// A mesh2 block's counts and lists: each list starts with its count.
struct PovMesh {
  int vertex_count = -1, normal_count = -1, uv_count = -1, face_count = -1;
  std::vector<std::vector<double>> vertices, normals, uvs, faces;
};

namespace pov_detail {

struct Reader {
  const std::string& s;
  size_t at = 0;
  std::string error;

  explicit Reader(const std::string& text) : s(text) {}
  void blanks() {
    while (at < s.size()) {
      if (isspace((unsigned char)s[at])) {
        at++;
      } else if (s.compare(at, 2, "//") == 0) {
        while (at < s.size() && s[at] != '\n') at++;
      } else {
        break;
      }
    }
  }
  bool fail(const std::string& why) {
    if (error.empty()) error = why + " at byte " + std::to_string(at);
    return false;
  }
  bool peek(char c) {
    blanks();
    return at < s.size() && s[at] == c;
  }
  bool take(char c) {
    if (!peek(c)) return false;
    at++;
    return true;
  }
  bool word(std::string* out) {
    blanks();
    size_t start = at;
    if (at < s.size() && (isalpha((unsigned char)s[at]) || s[at] == '_'))
      while (at < s.size() && (isalnum((unsigned char)s[at]) || s[at] == '_')) at++;
    *out = s.substr(start, at - start);
    return !out->empty();
  }
  bool number(double* out) {
    blanks();
    const char* begin = s.c_str() + at;
    char* end = nullptr;
    *out = strtod(begin, &end);
    if (end == begin) return fail("a number expected");
    at += (size_t)(end - begin);
    return true;
  }
  bool string(std::string* out) {
    if (!take('"')) return fail("a string expected");
    out->clear();
    while (at < s.size() && s[at] != '"') {
      if ((unsigned char)s[at] < 32) return fail("a control character in a string");
      if (s[at] == '\\') {
        if (++at >= s.size()) break;
      }
      *out += s[at++];
    }
    if (at >= s.size()) return fail("an unended string");
    at++;
    return true;
  }
  bool vector(std::vector<double>* out) {
    take('<');
    out->clear();
    for (;;) {
      double v;
      if (!number(&v)) return false;
      out->push_back(v);
      if (take('>')) return true;
      if (!take(',')) return fail("',' or '>' expected in a vector");
    }
  }
  bool item(PovItem* out) {
    blanks();
    if (at >= s.size()) return fail("an item expected");
    char c = s[at];
    if (c == '"') {
      out->kind = PovItem::STRING;
      return string(&out->text);
    }
    if (c == '<') {
      out->kind = PovItem::VECTOR;
      return vector(&out->vector);
    }
    if (isdigit((unsigned char)c) || c == '-' || c == '+' || c == '.') {
      out->kind = PovItem::NUMBER;
      return number(&out->number);
    }
    if (!word(&out->text)) return fail(std::string("unexpected '") + c + "'");
    if (take('(')) {
      out->kind = PovItem::CALL;
      return take(')') || fail("')' expected");
    }
    if (!take('{')) {
      out->kind = PovItem::WORD;
      return true;
    }
    out->kind = PovItem::BLOCK;
    for (;;) {
      if (take('}')) return true;
      if (take(',')) continue;
      PovItem child;
      if (!item(&child)) return false;
      out->items.push_back(std::move(child));
    }
  }
};

// A list block: its count, then that many vectors.
inline bool mesh_list(const PovItem* block, int* count, std::vector<std::vector<double>>* out) {
  if (!block || block->items.empty() || block->items[0].kind != PovItem::NUMBER) return false;
  *count = (int)block->items[0].number;
  for (size_t i = 1; i < block->items.size(); i++) {
    if (block->items[i].kind != PovItem::VECTOR) return false;
    out->push_back(block->items[i].vector);
  }
  return true;
}

}  // namespace pov_detail

// Reads the whole text: "#declare name = item" after "#declare ...";
// false with scene->error on anything else.
inline bool pov_read(const std::string& text, PovScene* scene) {
  pov_detail::Reader r(text);
  for (;;) {
    r.blanks();
    if (r.at >= text.size()) return true;
    std::string name;
    if (text.compare(r.at, 8, "#declare") != 0) {
      r.fail("\"#declare\" expected");
      break;
    }
    r.at += 8;
    if (!r.word(&name)) {
      r.fail("a name expected");
      break;
    }
    if (scene->declares.count(name)) {
      r.fail("\"" + name + "\" declared twice");
      break;
    }
    if (!r.take('=')) {
      r.fail("'=' expected");
      break;
    }
    PovItem item;
    if (!r.item(&item)) break;
    scene->order.push_back(name);
    scene->declares[name] = std::move(item);
  }
  scene->error = r.error;
  return false;
}

// A mesh2 block picked apart; false when it is not one or a count does
// not match its list.
inline bool pov_mesh(const PovItem& item, PovMesh* mesh) {
  using pov_detail::mesh_list;
  if (item.kind != PovItem::BLOCK || item.text != "mesh2") return false;
  if (!mesh_list(item.block("vertex_vectors"), &mesh->vertex_count, &mesh->vertices) ||
      !mesh_list(item.block("normal_vectors"), &mesh->normal_count, &mesh->normals) ||
      !mesh_list(item.block("uv_vectors"), &mesh->uv_count, &mesh->uvs) ||
      !mesh_list(item.block("face_indices"), &mesh->face_count, &mesh->faces))
    return false;
  return (int)mesh->vertices.size() == mesh->vertex_count &&
         (int)mesh->normals.size() == mesh->normal_count &&
         (int)mesh->uvs.size() == mesh->uv_count && (int)mesh->faces.size() == mesh->face_count;
}
