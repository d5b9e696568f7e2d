// Small host tables in a temporary folder, made through the host schema, for the engine's tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "host/TempFolder.h"

namespace solvenda {

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

inline const TableDef& Def(std::string_view table)
{
    return *FindHostTableDef(table);
}

} // namespace solvenda
