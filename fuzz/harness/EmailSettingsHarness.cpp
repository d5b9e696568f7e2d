// The agenda's e-mail settings file is an INI file the user may edit by hand, with the SMTP
// password in its encoded form. Whatever it holds, the settings read from it write and read back
// to themselves, and the stored password decodes to what was encoded.
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "mailing/EmailingSetting.h"

namespace solvenda::fuzz {

int FuzzEmailSettings(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = ScratchFolder() / "qrplsv_s.tld";
    WriteScratchFile(file, bytes);
    TEmailingSetting loaded(file);
    loaded.ReadSettings();
    Check(loaded.SMTPAuth || loaded.SMTPSecurityType == 0, "no secured connection without authentication");
    Check(IsUtf8(loaded.SMTPUserPwd), "the decoded password is UTF-8");

    // Saved through the command line's setter and read back; a second round changes nothing more
    // (the first may drop what a file line cannot hold: blanks at the ends, line breaks).
    const auto saveAndRead = [](const TEmailingSetting& from, const char* name) {
        const std::filesystem::path path = ScratchFolder() / name;
        std::filesystem::remove(path);
        TEmailingSetting copy(path);
        copy.SetValue("SMTPAuth", from.SMTPAuth ? "1" : "0");
        for (const std::string_view key : TEmailingSetting::KeyNames()) {
            copy.SetValue(key, from.ValueOf(key).value_or(""));
        }
        copy.TimeoutSending = from.TimeoutSending;
        copy.WriteSettings();
        TEmailingSetting read(path);
        read.ReadSettings();
        return read;
    };
    const TEmailingSetting once = saveAndRead(loaded, "once.tld");
    const TEmailingSetting twice = saveAndRead(once, "twice.tld");
    for (const std::string_view key : TEmailingSetting::KeyNames()) {
        Check(once.ValueOf(key) == twice.ValueOf(key), "saved e-mail settings read back to themselves");
    }
    // The stored form of any password decodes to it.
    const std::string password = TCustomEncoding::Decode(bytes);
    Check(TCustomEncoding::Decode(TCustomEncoding::Encode(password)) == password,
          "an encoded password decodes");
    return 0;
}

} // namespace solvenda::fuzz
