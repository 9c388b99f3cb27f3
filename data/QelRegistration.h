#pragma once
// The registration of this program in the shared file: its row in SoftwareVersion and its references in
// TestReferences to the tables that hold its person rows.
#include "data/CQelTestrefDataCtrl.h"
#include "data/CQelVersionDataCtrl.h"

#include <string>

// The name under which this program registers.
inline constexpr const char* kQelSoftwareName = "Stablo";

// This program's file version text (from the build's version).
std::string QelProgramFileVersion();

// Inserts the program's row when it has none (or only an empty version), and rewrites the version
// (and LastChange) when it differs from fileVersion; a row with the same version is not written.
void QelRegisterSoftwareVersion(CQelVersionDataCtrl& versions, const std::string& fileVersion);

// Adds the references "BalanceTests" and "BalanceTrainings" under "Stablo" when no row (of any program)
// names them; table names are compared exactly.
void QelRegisterTestReferences(CQelTestrefDataCtrl& references);
