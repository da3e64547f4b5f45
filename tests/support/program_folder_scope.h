/*
 * For the scope's life, set_program_folder points at the App folder of a fresh temp_dir, and the
 * destructor clears it with nullptr. Copying is deleted because each copy would reset the setting
 * on destruction. dir_ is declared before program_, so the folder already exists when the
 * constructor builds the path from it. The folder is removed only after the setting is cleared.
 */
#pragma once
// The program "lives" in <tmp>/App while the scope lasts, so the save folder is
// <tmp>/AppSave.
#include <sys/stat.h>

#include <string>

#include "core/save_paths.h"
#include "support/temp_dir.h"

namespace kit {

class program_folder_scope {
public:
    program_folder_scope() {
        program_ = dir_.file("App");
        ::mkdir(program_.c_str(), 0777);
        set_program_folder(program_.c_str());
    }
    ~program_folder_scope() { set_program_folder(nullptr); }
    program_folder_scope(const program_folder_scope&) = delete;
    program_folder_scope& operator=(const program_folder_scope&) = delete;
    const std::string& program() const { return program_; }
    std::string save_dir() const { return program_ + "Save"; }
    std::string save_file(const std::string& name) const { return save_dir() + "/" + name; }
    const temp_dir& dir() const { return dir_; }

private:
    temp_dir dir_;
    std::string program_;
};

}  // namespace kit
