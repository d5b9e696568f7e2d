// The program's settings file is an INI file the user may have edited by hand, or another version
// of the program may have written. Whatever it holds, loading it gives settings that save and load
// to themselves, so they do not drift from start to start.
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "platform/DateSerial.h"
#include "platform/Files.h"
#include "settings/ProgramSettings.h"

namespace solvenda::fuzz {

int FuzzSettings(const std::uint8_t* data, std::size_t size)
{
    Clock::SetFixedToday(45658);
    const std::filesystem::path file = ScratchFolder() / "Default001.ini";
    WriteScratchFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    ProgramSettings loaded;
    LoadSettings(file, loaded);
    const std::filesystem::path saved = ScratchFolder() / "saved.ini";
    std::filesystem::remove(saved);
    std::string error;
    Check(SaveSettings(saved, loaded, error) == 0, "loaded settings save");
    ProgramSettings again;
    LoadSettings(saved, again);
    const std::filesystem::path savedAgain = ScratchFolder() / "saved-again.ini";
    std::filesystem::remove(savedAgain);
    Check(SaveSettings(savedAgain, again, error) == 0, "reloaded settings save");
    Check(ReadWholeFile(saved) == ReadWholeFile(savedAgain), "saved settings load to the same settings");
    Clock::SetFixedToday(std::nullopt);
    return 0;
}

} // namespace solvenda::fuzz
