// Czech words the demo agenda is made of: towns with their postcodes, streets, names of people and
// firms, descriptions of documents. UTF-8; the tables convert at their own boundary.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace solvenda {

struct DemoTown
{
    std::string_view name;
    std::string_view postcode; // "602 00"
};

struct DemoVocabulary
{
    static std::span<const DemoTown> Towns();
    static std::span<const std::string_view> Streets();
    static std::span<const std::string_view> MaleFirstNames();
    static std::span<const std::string_view> MaleSurnames();
    // Firm-name stems: trades ("Stavebniny"), regions ("Vysočina"), made-up brands ("Elektrox").
    static std::span<const std::string_view> Trades();
    static std::span<const std::string_view> Regions();
    static std::span<const std::string_view> Brands();
    static std::span<const std::string_view> LegalForms();
    // Descriptions by document table (issued invoices, received invoices, other receivables, other
    // liabilities).
    static std::span<const std::string_view> Descriptions(int source);
    // Functions of contact persons; the first is the main contact person's.
    static std::span<const std::string_view> Functions();
};

// The text without Czech diacritics, in lower case, letters and digits only, other characters as
// one "-" (for e-mail and web addresses: "Dvořák a syn" -> "dvorak-a-syn").
std::string DemoSlug(std::string_view utf8);

} // namespace solvenda
