/*
 * Gives each FieldType the name that messages and the saved form use.
 */
#include "memtable/MemFieldDef.h"

namespace solvenda {

const char* FieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return "String";
    case FieldType::Integer:
        return "Integer";
    case FieldType::AutoInc:
        return "AutoInc";
    case FieldType::Boolean:
        return "Boolean";
    case FieldType::Float:
        return "Float";
    case FieldType::Money:
        return "Money";
    case FieldType::DateTime:
        return "DateTime";
    case FieldType::Memo:
        return "Memo";
    }
    // Reached only by a value outside the eight enumerators, which an enum class over uint8_t can
    // still hold.
    return "Unknown";
}

} // namespace solvenda
