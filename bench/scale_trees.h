// The spool trees the scale benchmark runs on: one pass of one program, N
// jobs waiting for it, laid out on drive C: as TW.CFG describes; and the
// host-side work on them (copy, compare, remove).
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ScalePass {
  kFxToss,         // N received FXUUCICO jobs (QB00001.X naming XB00001.D)
  kFxScanDigits,   // N gateway jobs of three files, 1A000001.CMD/.DAT/.XQT
  kFxScanLetters,  // the same with names of letters, ABCDEFGH upwards
  kUupcToss,       // N jobs received by UUPC, where UUPC_SYS.EXE says
  kUupcScan,       // N gateway jobs of three files for UUPC
};

struct ScalePassInfo {
  ScalePass pass;
  std::string_view option;      // its name on the command lines
  std::string_view label;       // its name in the report
  std::string_view program;     // the converter that runs it
  std::string_view mode;        // the converter's argument
  std::string_view source_dir;  // the folder a complete run empties
};

inline constexpr ScalePassInfo kScalePasses[] = {
    {ScalePass::kFxToss, "fx-toss", "tw2fx TOSS", "tw2fx", "TOSS",
     "FX/SPOOL/NEIGHBR"},
    {ScalePass::kFxScanDigits, "fx-scan", "tw2fx SCAN", "tw2fx", "SCAN",
     "GATE/SPOOL/GWNODE"},
    {ScalePass::kFxScanLetters, "fx-scan-letters", "tw2fx SCAN letters",
     "tw2fx", "SCAN", "GATE/SPOOL/GWNODE"},
    {ScalePass::kUupcToss, "uupc-toss", "tw2uupc TOSS", "tw2uupc", "TOSS",
     "UUPC/SPOOL/hubsys"},
    {ScalePass::kUupcScan, "uupc-scan", "tw2uupc SCAN", "tw2uupc", "SCAN",
     "GATE/SPOOL/GWNODE"},
};

// The pass of that option name; nullptr for none.
const ScalePassInfo* FindScalePass(std::string_view option);

// The gateway name of job `index` (0 upwards) of the letters variant:
// ABCDEFGH, ABCDEFGI, ... counting in base 26 on the last letters.
std::string LetterStem(int index);

// Lays out the tree of the pass with `jobs` jobs in the folder `root`
// (made if missing, else empty), TW.CFG in GATE. False on any host failure.
bool LayOutTree(ScalePass pass, int jobs, const std::string& root);

// Copies a tree: folders, files, their permission bits and extended
// attributes. `to` must not exist.
bool CopyTree(const std::string& from, const std::string& to);
bool RemoveTree(const std::string& root);

// How two trees differ in names, kinds, contents, permission bits and DOS
// attributes (user.DOSATTRIB), one line each ("content differs: GATE/X"),
// at most `most` of them and then a count of the rest; empty when alike.
std::vector<std::string> TreeDifferences(const std::string& a,
                                         const std::string& b,
                                         std::size_t most = 10);

// The regular files below a folder, at any depth; -1 when it cannot be
// read.
long CountFiles(const std::string& folder);
