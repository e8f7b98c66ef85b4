/*
 * Reads the update manifest, decides whether it offers anything newer, and reads the version out
 * of a signature's trusted comment. parse_update_manifest checks the shape once, and update_offer
 * then works on the result. The version is judged twice, by the manifest's word for the offer and
 * by the signed comment for the install, and both go through newer so that they follow the same
 * ordering.
 */
#include "core/install/update_manifest.h"

#include <algorithm>

#include "core/error.h"
#include "core/install/base64.h"
#include "core/install/messages.h"
#include "core/json.h"
#include "core/text.h"

namespace larkspool {

namespace {

[[noreturn]] void unreadable(const std::string& why) {
  throw Error(fill_text(install_texts::update_manifest_unreadable, {why}));
}

// Throws when version is no semantic version. An equal version counts as not newer.
bool newer(std::string_view version, const SemVer& running) { return semver_order(parse_semver(version), running) > 0; }

}  // namespace

UpdateManifest parse_update_manifest(std::string_view text) {
  // The fetch caps the answer; text handed in some other way is held to the same size.
  if (text.size() > kUpdateManifestLimit) unreadable("it is larger than 1 MiB");
  try {
    JsonDoc doc = parse_json(text);
    JsonReader r(&doc);
    if (!doc.root.is_object()) r.invalid_type(doc.root, "a map");
    // The false refuses a list in place of a map. Members with other names are ignored, as the
    // reader looks up just the names it is asked for.
    StructReader m(r, doc.root, "update manifest", {"version", "notes", "pub_date", "platforms"}, false);
    UpdateManifest out;
    out.version = r.string(m.require("version"));
    // parse_semver knows nothing of places in the text, so its error is replaced by one at the
    // version's position. That JsonError leaves the inner handler and is caught by the outer one.
    try {
      parse_semver(out.version);
    } catch (const Error&) {
      r.fail(m.require("version"), "invalid version " + out.version);
    }
    out.notes = r.opt_string(m.get("notes"));
    out.pub_date = r.opt_string(m.get("pub_date"));
    const Json& platforms = m.require("platforms");
    if (!platforms.is_object()) r.invalid_type(platforms, "a map");
    for (const auto& [name, entry] : platforms.items()) {
      if (!entry.is_object()) r.invalid_type(entry, "a map");
      StructReader p(r, entry, "platform", {"url", "signature"}, false);
      // A missing or null signature becomes an empty string, which update_signature_text later
      // refuses as unsigned.
      out.platforms[name] = {r.string(p.require("url")), r.opt_string(p.get("signature")).value_or("")};
    }
    return out;
  } catch (const JsonError& e) {
    unreadable(e.message());
  }
}

std::optional<UpdateOffer> update_offer(const UpdateManifest& manifest, std::string_view platform,
                                        const SemVer& running) {
  // Comes before the platform lookup, so a manifest without this platform is no error while there
  // is nothing newer.
  if (!newer(manifest.version, running)) return std::nullopt;
  auto it = manifest.platforms.find(platform);
  if (it == manifest.platforms.end()) throw Error(std::string(install_texts::update_not_for_this_install));
  return UpdateOffer{manifest.version, manifest.notes, manifest.pub_date, it->second.url, it->second.signature};
}

std::string update_signature_text(std::string_view field) {
  field = trim_ascii_space(field);
  if (field.empty()) throw Error(std::string(install_texts::update_unsigned));
  std::optional<std::string> text = decode_base64(field);
  if (!text) throw Error(std::string(install_texts::update_signature_unreadable));
  return *text;
}

// Walks the fields from left to right. In "timestamp:1\tversion:1.2.3" the first field ends at 11,
// the next starts at 12 and gives "1.2.3". At the last field the search finds no separator, end
// becomes the comment's size, and at moves past it, which ends the loop. A "version:" without a
// value is passed over.
std::optional<std::string> signed_version(std::string_view comment) {
  constexpr std::string_view key = "version:";
  size_t at = 0;
  while (at < comment.size()) {
    const size_t end = std::min(comment.find_first_of(" \t", at), comment.size());
    std::string_view field = comment.substr(at, end - at);
    if (field.starts_with(key) && field.size() > key.size()) return std::string(field.substr(key.size()));
    at = end + 1;
  }
  return std::nullopt;
}

std::string update_trusted_comment(int64_t timestamp, std::string_view file_name, std::string_view version) {
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(file_name) +
         "\tversion:" + std::string(version);
}

void check_signed_version(std::string_view trusted_comment, const SemVer& running) {
  std::optional<std::string> version = signed_version(trusted_comment);
  bool is_newer = false;
  try {
    // Without a version field, version stays empty and the first refusal below applies, not the
    // one about age.
    if (version) is_newer = newer(*version, running);
  } catch (const Error&) {
    version.reset();  // a "version:" that is no version names none
  }
  if (!version) throw Error(std::string(install_texts::update_version_unsigned));
  if (!is_newer) throw Error(std::string(install_texts::update_not_newer));
}

}  // namespace larkspool
