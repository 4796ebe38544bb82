// Writes the resource script and the manifest of orvane-setup.exe (resource_script.h):
//
//   write_resource_script SCRIPT.rc MANIFEST ICON.ico LOGO.bmp
//
// The script names the manifest, icon and logo by the paths given.

#include <fstream>
#include <iostream>
#include <string>

#include "resources/windows/resource_script.h"

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: write_resource_script SCRIPT.rc MANIFEST ICON.ico LOGO.bmp\n";
        return 2;
    }
    const orvane::resources::ResourceFiles files{argv[3], argv[4], argv[2]};
    if (!WriteText(argv[2], orvane::resources::ManifestText()) ||
        !WriteText(argv[1], orvane::resources::ResourceScript(files))) {
        std::cerr << "write_resource_script: cannot write " << argv[1] << " or " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
