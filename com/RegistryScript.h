#pragma once
#include <map>
#include <string>
#include <vector>

// A registry script: the class's registry entries as text, shared by the
// builds. Grammar (white space between tokens is free):
//
//   script := root*            root := ROOTNAME '{' key* '}'
//   key    := [flag] name ['=' 's' string] ['{' (key | value)* '}']
//   value  := 'val' name '=' 's' string
//   flag   := 'NoRemove' | 'ForceRemove' | 'Delete'
//
// A name is a bare word (no blanks, braces, '=' or quotes) or a quoted
// string; strings are in single quotes, '' standing for one quote. Keywords
// compare ignoring case. %NAME% inside names and strings is replaced by the
// caller's value for NAME and %% by one %. Root names: HKCR, HKCU, HKLM and
// their long forms (HKEY_CLASSES_ROOT and so on).
//
// Meaning, registering: ForceRemove deletes the key with its subkeys before
// writing it again; Delete deletes it and writes nothing; every other key is
// created and its values set. Unregistering: NoRemove keeps the key (its
// listed subkeys and values are still removed); Delete does nothing; every
// other key is removed with all its subkeys.

struct RegistryScriptValue {
    std::string name;
    std::string data;
};

struct RegistryScriptKey {
    enum class Flag { None, NoRemove, ForceRemove, Delete };
    Flag flag = Flag::None;
    std::string name;
    bool hasDefault = false;
    std::string defaultData;
    std::vector<RegistryScriptValue> values;
    std::vector<RegistryScriptKey> subkeys;
};

struct RegistryScriptRoot {
    std::string root;  // the long form, "HKEY_CLASSES_ROOT"
    std::vector<RegistryScriptKey> keys;
};

using RegistryReplacements = std::map<std::string, std::string>;

// parseRegistryScript reads |text| into |roots|; false, with |error| naming
// the line and the fault, for text outside the grammar or an unknown
// %NAME%. May throw std::bad_alloc.
bool parseRegistryScript(const char* text, const RegistryReplacements& replacements,
                         std::vector<RegistryScriptRoot>& roots, std::string& error);
