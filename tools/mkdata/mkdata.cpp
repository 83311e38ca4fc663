// mkdata OUT_FOLDER DIGEST_HEADER: makes the data folder from every
// registered generator, then the marker archive, and writes the marker's
// digest as a header for the program. The folder is made beside the old
// one and swapped in whole, so a failed run leaves the old data alone.
#include "tools/mkdata/mkdata.h"

#include <locale.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/data/startup.h"
#include "base/util/rmd160.h"
#include "tools/mkdata/marker.h"

namespace fs = std::filesystem;

struct DataPackage {
  fs::path folder;
  std::map<std::string, ManifestLine> files;
};

namespace {

constexpr int GZIP_LEVEL = 9;

std::vector<std::pair<std::string, DataGenerator>>& generators() {
  static std::vector<std::pair<std::string, DataGenerator>> list;
  return list;
}

bool path_is_clean(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  if (path.find('\\') != std::string::npos || path.find("//") != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  out.close();
  return !out.fail();
}

// Only a folder that mkdata made (or an empty one) is ever replaced.
bool replaceable(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return true;
  if (!fs::is_directory(folder, error)) return false;
  return fs::is_empty(folder, error) || fs::exists(folder / DATA_MARKER_NAME, error);
}

int fail(const char* what, const std::string& detail) {
  fprintf(stderr, "mkdata: %s %s\n", what, detail.c_str());
  return 1;
}

}  // namespace

int mkdata_register(const char* name, DataGenerator generator) {
  generators().emplace_back(name, generator);
  return 1;
}

int mkdata_write(DataPackage* package, const std::string& path, const std::string& bytes) {
  if (!path_is_clean(path) || path == DATA_MARKER_NAME || package->files.count(path)) {
    fprintf(stderr, "mkdata: bad or repeated path '%s'\n", path.c_str());
    return 0;
  }
  if (!write_file(package->folder / path, bytes)) {
    fprintf(stderr, "mkdata: can't write '%s'\n", path.c_str());
    return 0;
  }
  package->files[path] = {path, bytes.size(), mkdata_digest_hex(bytes)};
  return 1;
}

std::string mkdata_gzip(const std::string& bytes) {
  // Magic, deflate, no flags, no time stamp, "maximum compression", Unix.
  std::string out = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 2, 3};
  z_stream zlib = {};
  deflateInit2(&zlib, GZIP_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&zlib, bytes.size()), '\0');
  zlib.next_in = (Bytef*)bytes.data();
  zlib.avail_in = (uInt)bytes.size();
  zlib.next_out = (Bytef*)packed.data();
  zlib.avail_out = (uInt)packed.size();
  deflate(&zlib, Z_FINISH);
  packed.resize(zlib.total_out);
  deflateEnd(&zlib);
  out += packed;
  uint32_t crc = (uint32_t)crc32(0, (const Bytef*)bytes.data(), (uInt)bytes.size());
  uint32_t size = (uint32_t)bytes.size();
  for (uint32_t word : {crc, size})
    for (int i = 0; i < 4; i++) out += (char)(word >> (8 * i));
  return out;
}

std::string mkdata_vak(const VakMembers& members) {
  std::string header, body;
  for (const auto& [name, bytes] : members) {
    header += mkdata_format("%zu %s\n", bytes.size(), name.c_str());
    body += bytes;
  }
  return header + "-\n" + body;
}

std::string mkdata_format(const char* format, ...) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  locale_t old = uselocale(c_locale);
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? (size_t)length : 0, '\0');
  if (length > 0) vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  uselocale(old);
  return text;
}

std::string mkdata_digest_hex(const std::string& bytes) {
  Rmd160Context context;
  rmd160_init(&context);
  rmd160_update(&context, bytes.data(), bytes.size());
  rmd160_final(&context);
  std::string hex;
  for (uint8_t byte : context.digest) hex += mkdata_format("%02x", byte);
  return hex;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mkdata OUT_FOLDER DIGEST_HEADER\n");
    return 2;
  }
  fs::path out = argv[1], header = argv[2];
  if (!replaceable(out)) return fail("refusing to replace a folder mkdata did not make:", out);
  DataPackage package;
  package.folder = out.string() + ".mkdata-new";
  std::error_code error;
  fs::remove_all(package.folder, error);
  if (!fs::create_directories(package.folder, error)) return fail("can't make", package.folder);

  auto& list = generators();
  std::sort(list.begin(), list.end());
  for (size_t i = 0; i < list.size(); i++) {
    if (i > 0 && list[i].first == list[i - 1].first)
      return fail("two generators named", list[i].first);
    if (!list[i].second(&package)) {
      fs::remove_all(package.folder, error);
      return fail("generator failed:", list[i].first);
    }
  }

  std::vector<ManifestLine> lines;
  for (const auto& [path, line] : package.files) lines.push_back(line);
  std::string marker = marker_archive(lines);
  if (!write_file(package.folder / DATA_MARKER_NAME, marker)) return fail("can't write", DATA_MARKER_NAME);

  fs::remove_all(out, error);
  fs::rename(package.folder, out, error);
  if (error) return fail("can't move the data to", out);

  std::string digest = mkdata_digest_hex(marker.substr(0, DATA_MARKER_DIGEST_BYTES));
  std::string text =
      "// Made by mkdata with the game data: the digest of the first MiB of its\n"
      "// marker archive, which the start-up check looks for.\n"
      "#pragma once\n\n"
      "constexpr char DATA_MARKER_DIGEST[] = \"" + digest + "\";\n";
  fs::path partial = header.string() + ".new";
  if (!write_file(partial, text)) return fail("can't write", partial);
  fs::rename(partial, header, error);
  if (error) return fail("can't write", header);
  return 0;
}

namespace {

// Plain C state only: libpng's error jump must not cross a destructor.
struct PngOut {
  char* data;
  size_t size;
};

void png_append(png_structp png, png_bytep data, size_t length) {
  PngOut* out = (PngOut*)png_get_io_ptr(png);
  char* grown = (char*)realloc(out->data, out->size + length);
  if (!grown) png_error(png, "out of memory");
  memcpy(grown + out->size, data, length);
  out->data = grown;
  out->size += length;
}

int png_into(PngOut* out, int width, int height, int colour, int bits, const uint8_t* rows,
             size_t stride, const MkdataPngExtras& extras, png_text* texts) {
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = p ? png_create_info_struct(p) : nullptr;
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return 0;
  }
  png_set_write_fn(p, out, png_append, nullptr);
  png_set_compression_level(p, 9);
  png_set_IHDR(p, info, width, height, bits, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!extras.palette.empty())
    png_set_PLTE(p, info, (png_colorp)extras.palette.data(), (int)extras.palette.size() / 3);
  if (!extras.trns.empty())
    png_set_tRNS(p, info, (png_bytep)extras.trns.data(), (int)extras.trns.size(), nullptr);
  if (!extras.texts.empty()) png_set_text(p, info, texts, (int)extras.texts.size());
  png_write_info(p, info);
  for (int y = 0; y < height; y++) png_write_row(p, (png_bytep)rows + stride * y);
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return 1;
}

}  // namespace

std::string mkdata_png(int width, int height, int colour, int bits, const uint8_t* rows,
                       const MkdataPngExtras& extras) {
  int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  size_t stride = ((size_t)width * channels * bits + 7) / 8;
  std::vector<png_text> texts(extras.texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    texts[i] = {};
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = (png_charp)extras.texts[i].first.c_str();
    texts[i].text = (png_charp)extras.texts[i].second.c_str();
    texts[i].text_length = extras.texts[i].second.size();
  }
  PngOut out = {nullptr, 0};
  int ok = png_into(&out, width, height, colour, bits, rows, stride, extras, texts.data());
  std::string bytes = ok ? std::string(out.data, out.size) : std::string();
  free(out.data);
  return bytes;
}
