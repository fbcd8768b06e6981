#include "common/job_listing.h"

#include "common/fatal_error.h"
#include "platform/cp437.h"
#include "platform/dos_console.h"

namespace {

struct Listing {
  bool on = false;
  ListingForm form = ListingForm::kLines;
  std::string program;
  std::string system;
  std::string_view pass;
  std::string gateway_dir;
  // The job at hand: its files' members and what it said last.
  std::string files;
  std::string told;
};

// Outside the arena, so that it stays while a child runs.
Listing listing;

void AppendMember(std::string& out, std::string_view name,
                  std::string_view value) {
  if (out.size() > 1) out += ',';
  out += JsonString(name);
  out += ':';
  out += value;
}

}  // namespace

void StartListing(ListingForm form, std::string_view program,
                  std::string_view system) {
  listing.on = true;
  listing.form = form;
  listing.program = program;
  listing.system = system;
}

void ListPass(JobWay way, std::string_view gateway_dir) {
  listing.pass = way == JobWay::kIn ? "inbound" : "outbound";
  listing.gateway_dir = gateway_dir;
  listing.files.clear();
  listing.told.clear();
}

int ListLine(std::string_view line, std::string_view message) {
  if (!listing.on) return 0;
  if (listing.form == ListingForm::kLines) return dos::ConsoleListLine(line);
  if (!message.starts_with("Would move ")) listing.told = message;
  return 0;
}

void ListFile(std::string_view source, std::string_view target,
              const dos::DirEntry* found) {
  if (!listing.on || listing.form != ListingForm::kJson) return;
  dos::Search search;
  if (found == nullptr && dos::FindFirst(source, 0, &search) == 0) {
    found = &search.found;
  }
  std::string file = "{";
  AppendMember(file, "source", JsonString(source));
  AppendMember(file, "target", target.empty() ? "null" : JsonString(target));
  AppendMember(file, "size",
               found == nullptr ? "null" : std::to_string(found->size));
  AppendMember(file, "age",
               found == nullptr || found->age_seconds < 0
                   ? "null"
                   : std::to_string(found->age_seconds));
  if (!listing.files.empty()) listing.files += ',';
  listing.files += file + "}";
}

void ListJobEnd(std::optional<WaitReason> why) {
  if (!listing.on || listing.form != ListingForm::kJson) return;
  std::string job = "{";
  AppendMember(job, "program", JsonString(listing.program));
  AppendMember(job, "gateway_folder", JsonString(listing.gateway_dir));
  AppendMember(job, "system", JsonString(listing.system));
  AppendMember(job, "pass", JsonString(listing.pass));
  AppendMember(job, "files", "[" + listing.files + "]");
  AppendMember(job, "state", JsonString(why ? "waits" : "would move"));
  if (why) AppendMember(job, "reason", JsonString(ReasonText(*why)));
  if (!listing.told.empty()) {
    AppendMember(job, "line", JsonString(listing.told));
  }
  listing.files.clear();
  listing.told.clear();
  CheckScreen(dos::ConsoleListJson(job + "}"));
}

std::string JsonString(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += byte;
    } else if (c >= 0x20 && c < 0x7F) {
      out += byte;
    } else {
      const unsigned point = dos::Cp437CodePoint(c);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(point >> shift) & 0xF];
      }
    }
  }
  return out + "\"";
}
