// The first-start copy of set-up files. The program is installed into its own folder, but some of
// its files (templates in PrintFrm and the like) have to live in the host's data folder. The
// installed package carries them in ProgramFolder/SetupDat with a signature in SetupDat/setup.ini
// ([INSTALL] SIGN); ProgramFolder/Dovix.ini ([COPY] Source1/Dest1, Source2/Dest2, ...) names each
// subfolder of SetupDat and its target, where "%MONEYDATA%" stands for the data root. At every
// start the signature is compared with the one recorded in ModuleFolder/setup.ini after the last
// copy; when they differ the listed folders are copied and the new signature recorded, so an
// installed or updated package spreads into the data folder once.
#pragma once

#include <string>

namespace solvenda {

// Folders are given with a trailing "/". Returns true when the signatures agree or every listed
// folder was copied and the signature recorded. Returns false with error set to the message the
// caller shows ("Nelze vytvořit adresář ..." or "Při kopírování souboru ... do ... došlo k chybě.");
// the recorded signature then stays as it was, so the next start copies again, and the files copied
// before the failure stay. Never throws.
bool CopySetupFiles(const std::string& programFolder,
                    const std::string& moduleFolder,
                    const std::string& dataRoot,
                    std::string& error);

} // namespace solvenda
