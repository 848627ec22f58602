// The program's folder: every file the program keeps is this folder joined with a fixed name.
#pragma once

#include <string>

namespace tcs {

// Sets the folder; a trailing '/' is added when missing. The application sets it once at
// start-up from the executable's location; tests point it at a temporary folder.
void SetAppDir(const std::string& dir);
// The folder with a trailing '/' (the empty text stays empty): what every folder of the program
// is joined with a fixed name in.
std::string WithTrailingSlash(const std::string& dir);

// The folder with its trailing '/'; empty until SetAppDir was called.
std::string AppDir();

}  // namespace tcs
