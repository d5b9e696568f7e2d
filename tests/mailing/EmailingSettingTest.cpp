/*
 * Tests TEmailingSetting, which keeps the reminder e-mail settings in an INI-style file, and
 * TCustomEncoding, which turns the password into its stored text. ReadSettings fills every field
 * from the file or with defaults. WriteSettings stores the fields, splitting the body into
 * numbered lines plus a line count. SetValue checks and sets one setting by its key name.
 */
#include "mailing/EmailingSetting.h"

#include <gtest/gtest.h>

#include "host/TempFolder.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace solvenda {
namespace {

TEST(CustomEncoding, StoredFormAndRoundTrip)
{
    EXPECT_EQ(TCustomEncoding::Encode("abc"), "626466");
    EXPECT_EQ(TCustomEncoding::Encode(""), "");
    EXPECT_EQ(TCustomEncoding::Decode(""), "");
    // The round trip must hold for Czech letters and for runs of repeated characters alike.
    for (const std::string password : {"abc", "Heslo 123", "žluťoučký kůň", "aaýýý"}) {
        SCOPED_TRACE(password);
        EXPECT_EQ(TCustomEncoding::Decode(TCustomEncoding::Encode(password)), password);
    }
    // Text that is no hexadecimal pairs reads as no password.
    EXPECT_EQ(TCustomEncoding::Decode("6264G6"), "");
    EXPECT_EQ(TCustomEncoding::Decode("626"), "");
}

TEST(EmailingSetting, MissingFileGivesTheDefaults)
{
    TempFolder folder;
    TEmailingSetting settings(folder.Path() / "qrplsv_s.tld");
    // A missing file gives the defaults, and reading does not create the file.
    settings.ReadSettings();
    EXPECT_EQ(settings.Subject, "Upominka: seznam neuhrazenych dokladu");
    EXPECT_EQ(settings.Body, DefaultEmailBody());
    EXPECT_EQ(SplitBodyLines(settings.Body).size(), 11u);
    EXPECT_TRUE(settings.AddAttachment);
    EXPECT_EQ(settings.SMTPPort, "25");
    EXPECT_EQ(settings.TimeoutSending, 5);
    EXPECT_TRUE(settings.LogDateToInternalNote);
    EXPECT_FALSE(settings.LogDateToMoney);
    EXPECT_EQ(settings.AttachRepName, "_attach.dat");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "qrplsv_s.tld"));
}

TEST(EmailingSetting, RoundTripKeepsEveryValueAndTheStoredForms)
{
    TempFolder folder;
    const auto file = folder.Path() / "qrplsv_s.tld";
    TEmailingSetting written(file);
    written.ReadSettings();
    written.Subject = "Upomínka %ODBERATEL%";
    written.CarbonCopy = "a@b.cz; c@d.cz";
    // The body has leading and trailing spaces and an empty middle line. When read back, each
    // stored line gains a CRLF, so the body ends with one more line break than was written.
    written.Body = "  odsazený řádek\r\n\r\nposlední  ";
    written.SMTPHost = "smtp.example.cz";
    written.SMTPPort = "587";
    written.SMTPAuth = true;
    written.SMTPUserName = "účet";
    written.SMTPUserPwd = "abc";
    written.SMTPSenderName = "Firma s.r.o.";
    written.SMTPSenderEmail = "info@firma.cz";
    written.SMTPSecurityType = 1;
    written.TimeoutSending = 0;
    written.LogDateToMoney = true;
    written.WriteSettings();

    TEmailingSetting read(file);
    read.ReadSettings();
    // Comparing through KeyNames and ValueOf covers every setting that has a key name.
    for (const std::string_view key : TEmailingSetting::KeyNames()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(read.ValueOf(key), written.ValueOf(key));
    }
    EXPECT_EQ(read.Body, "  odsazený řádek\r\n\r\nposlední  \r\n");
    const IniFile ini(file);
    // On disk the password is stored in encoded form, the first body line in quotes so its leading
    // spaces survive, the line count as "3", and the boolean as "1".
    EXPECT_EQ(ini.ReadString("EMAILINGSETTING", "SMTPUserPwd", ""), "626466");
    EXPECT_EQ(ini.ReadString("EMAILINGSETTING", "Body1", ""), "\"  odsazený řádek\"");
    EXPECT_EQ(ini.ReadString("EMAILINGSETTING", "BodyLinesCount", ""), "3");
    EXPECT_EQ(ini.ReadString("EMAILINGSETTING", "SMTPAuth", ""), "1");
    // Windows-1250 on disk.
    EXPECT_NE(ReadWholeFile(file)->find("\xFA\xE8\x65t"), std::string::npos);
}

TEST(EmailingSetting, StoredEdgeCases)
{
    TempFolder folder;
    const auto file = folder.Path() / "qrplsv_s.tld";
    IniFile ini(file);
    // Keys written straight into the file set up edge cases. A zero line count gives an empty body
    // even though Body1 exists. Security type 2 without authentication reads as 0. A timeout that
    // is not a number reads as the default 5.
    ini.WriteStrings({{"EMAILINGSETTING", "BodyLinesCount", "0"},
                      {"EMAILINGSETTING", "Body1", "left from a longer body"},
                      {"EMAILINGSETTING", "SMTPSecurityType", "2"},
                      {"EMAILINGSETTING", "SMTPAuth", "0"},
                      {"EMAILINGSETTING", "TimeoutSending", "x"}});
    TEmailingSetting settings(file);
    settings.ReadSettings();
    EXPECT_EQ(settings.Body, "");
    EXPECT_EQ(settings.SMTPSecurityType, 0);
    EXPECT_EQ(settings.TimeoutSending, 5);

    // A shorter body leaves the old line keys in the file, ignored.
    ini.WriteStrings({{"EMAILINGSETTING", "BodyLinesCount", "2"},
                      {"EMAILINGSETTING", "Body2", "\"\""},
                      {"EMAILINGSETTING", "Body3", "stale"}});
    // The count of 2 makes Body3 be ignored, and the quoted empty Body2 becomes an empty line. The
    // result is "left from a longer body" + CRLF + "" + CRLF.
    settings.ReadSettings();
    EXPECT_EQ(settings.Body, "left from a longer body\r\n\r\n");
}

TEST(EmailingSetting, SetValueChecksWhatItTakes)
{
    TEmailingSetting settings;
    // nullopt means the value was taken, and key names match regardless of case.
    EXPECT_EQ(settings.SetValue("smtpauth", "1"), std::nullopt);
    EXPECT_EQ(settings.SetValue("SMTPSecurityType", "2"), std::nullopt);
    EXPECT_EQ(settings.SMTPSecurityType, 2);
    // Turning authentication off also resets the security type from 2 to 0. With authentication
    // off, type 1 is refused, and so is 3.
    EXPECT_EQ(settings.SetValue("SMTPAuth", "0"), std::nullopt);
    EXPECT_EQ(settings.SMTPSecurityType, 0);
    EXPECT_NE(settings.SetValue("SMTPSecurityType", "1"), std::nullopt);
    EXPECT_NE(settings.SetValue("SMTPSecurityType", "3"), std::nullopt);
    // A timeout of 61 is refused, as are a non-boolean "maybe" and an unknown key.
    EXPECT_NE(settings.SetValue("TimeoutSending", "61"), std::nullopt);
    EXPECT_NE(settings.SetValue("AddAttachment", "maybe"), std::nullopt);
    EXPECT_NE(settings.SetValue("NoSuchKey", "1"), std::nullopt);
    // The body is stored with CRLF line ends, and a final CRLF is added.
    EXPECT_EQ(settings.SetValue("Body", "a\nb"), std::nullopt);
    EXPECT_EQ(settings.Body, "a\r\nb\r\n");
}

} // namespace
} // namespace solvenda
