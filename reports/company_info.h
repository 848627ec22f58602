// The four company lines at the head of the test report and their file company.ini: plain text
// in code page 936, one line each, no keys.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tcs {

// Company name, address, telephone and website, in that order (UTF-8).
struct CompanyInfo {
  static constexpr int kLines = 4;
  std::array<std::string, kLines> lines;

  const std::string& Name() const { return lines[0]; }
  const std::string& Address() const { return lines[1]; }
  const std::string& Telephone() const { return lines[2]; }
  const std::string& Website() const { return lines[3]; }
};

std::string CompanyFilePath(const std::string& app_dir);  // app_dir + "company.ini"

// The lines of the file's bytes, at most four, converted to UTF-8 and taken as they stand: a NUL
// byte ends the text, a line ends at CR LF, a lone CR or a lone LF, and a break at the very end
// starts no further line.
std::vector<std::string> CompanyLines(const std::string& bytes);

// Start-up's reading of company.ini into *info. A missing file leaves *info as it is and is no
// failure. A file of fewer than four lines sets the lines it has and fails with *error naming
// the missing line (the values from that line on are left as they are); an unreadable file
// fails too.
bool LoadCompanyInfo(const std::string& app_dir, CompanyInfo* info, std::string* error);

// The file's bytes for four texts as typed: each in code page 936 followed by CR LF.
std::string CompanyFileBytes(const std::array<std::string, CompanyInfo::kLines>& typed);

// The dialog's saving: writes the typed texts to company.ini (creating or replacing it), then
// sets *info to them without their surrounding blanks. When the file cannot be written, *info
// keeps its values and *error says why.
bool SaveCompanyInfo(const std::string& app_dir,
                     const std::array<std::string, CompanyInfo::kLines>& typed, CompanyInfo* info,
                     std::string* error);

}  // namespace tcs
