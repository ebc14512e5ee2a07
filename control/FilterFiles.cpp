/*
 * Reads and writes filter settings kept in INI files: a digital filter block's parameters,
 * description lines and coefficients, the IIR3 design parameters of channels 0 and 1, the stages
 * of a filter chain and the bands of a Remez design. Each public function turns the file name into
 * an absolute path and opens an IniFile. Readers first report a file that exists but was not read,
 * then read key by key; many keys fall back to the value already held, so a missing key leaves it
 * unchanged. Writers fill the sections and call UpdateFile once at the end. Channel 0 uses
 * unsuffixed section names and channel 1 the suffix "2".
 */
#include "control/FilterFiles.h"

#include <filesystem>

#include "control/FilterHandover.h"
#include "engine/DigiFilter.h"
#include "engine/UnreadFileReport.h"
#include "platform/IniFile.h"
#include "platform/NumText.h"

// One description is shared by both channels: loading or saving either channel reads into or
// writes from this same list.
FilterDescription g_FilterDescription;

namespace {
// Called after a channel's filter file is loaded, so the coefficient grid shows the new values;
// while it is empty, LoadFilterFileForChannel does nothing.
std::function<void()> g_UpdateCoeffGridHook;

// A filter file that is there but was not read is said (once) and is not written over.
void ReportUnreadFilterFile(const IniFile& ini, const char* what, const char* keeps) {
  // The sentence about the file not being written is appended to the caller's own "keeps" text,
  // giving one message per call.
  ReportUnreadFile(ini, what, std::string(keeps) + "; the file is not written.");
}

// Relative names are taken from the current directory.
std::string AbsoluteName(const std::string& file) {
  // Uses the error_code overload, so a failing absolute() does not throw; the name is then used as
  // given.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(file, ec);
  return ec ? file : p.string();
}

// Caps the highest coefficient index the loops visit. The loops run from 0 to this index
// inclusive, so MaxCoeff 4 gives the five keys alpha0..alpha4; a negative MaxCoeff gives no keys.
int LastCoeffIndex(int maxCoeff) { return maxCoeff > kDigiFilterMaxOrder ? kDigiFilterMaxOrder : maxCoeff; }

// prefix followed by n in decimal (n with at least `digits` digits).
std::string Key(const char* prefix, int n, int digits = 1) {
  // Pads with zeros on the left: Key("l", 3, 2) gives "l03", Key("l", 12, 2) gives "l12", and
  // Key("alpha", 7) gives "alpha7".
  std::string key(prefix);
  const std::string num = IntToStr(n);
  for (int i = static_cast<int>(num.size()); i < digits; ++i) key += '0';
  key += num;
  return key;
}

void ReadFilterSections(const IniFile& ini, const std::string& suffix, DigiFilterBlock* blk,
                        FilterDescription* desc) {
  const std::string params = "FilterParams" + suffix;
  blk->MaxCoeff = ini.ReadInteger(params, "MaxCoeff", blk->MaxCoeff);
  // Any non-zero value in the file is stored as 1, so Is_IIR only ever holds 0 or 1 after a read.
  blk->Is_IIR = ini.ReadInteger(params, "Is_IIR", blk->Is_IIR) != 0 ? 1 : 0;
  // Unlike the other two keys, a missing Cascaded does not keep the block's value: it becomes 0.
  blk->Cascaded = ini.ReadInteger(params, "Cascaded", 0);

  const std::string descSec = "FilterDescription" + suffix;
  // A missing Lines key means ten description lines; the count is capped at
  // kFilterDescriptionMaxLines, and a negative count reads no lines.
  int lines = ini.ReadInteger(descSec, "Lines", 10);
  if (lines > kFilterDescriptionMaxLines) lines = kFilterDescriptionMaxLines;
  // With a null desc the description section is skipped; otherwise the list is replaced by exactly
  // `lines` entries, an absent key giving an empty string.
  if (desc) {
    desc->clear();
    for (int i = 0; i < lines; ++i) desc->push_back(ini.ReadString(descSec, Key("l", i, 2), ""));
  }

  const std::string coeffs = "FilterCoefficients" + suffix;
  // MaxCoeff was just read from the file, so the number of coefficients read follows the file, not
  // the block's earlier value.
  const int last = LastCoeffIndex(blk->MaxCoeff);
  for (int n = 0; n <= last; ++n) {
    // A missing or unreadable coefficient becomes 0.0; coefficients are not kept from the block
    // the way the parameter keys are.
    blk->alpha[n] = StrToFloatDef(ini.ReadString(coeffs, Key("alpha", n), "0"), 0.0);
    blk->beta[n] = StrToFloatDef(ini.ReadString(coeffs, Key("beta", n), "0"), 0.0);
  }
}

void WriteFilterSections(IniFile& ini, const std::string& suffix, const DigiFilterBlock* blk,
                         const FilterDescription& desc) {
  const std::string params = "FilterParams" + suffix;
  ini.WriteInteger(params, "MaxCoeff", blk->MaxCoeff);
  ini.WriteInteger(params, "Is_IIR", blk->Is_IIR ? 1 : 0);
  ini.WriteInteger(params, "Cascaded", blk->Cascaded);

  const std::string descSec = "FilterDescription" + suffix;
  // The count written to Lines equals the number of lines written, so a read of this file gets the
  // same lines back, the surplus beyond the cap being dropped.
  const int lines = static_cast<int>(desc.size() > kFilterDescriptionMaxLines
                                         ? kFilterDescriptionMaxLines
                                         : desc.size());
  ini.WriteInteger(descSec, "Lines", lines);
  for (int i = 0; i < lines; ++i) ini.WriteString(descSec, Key("l", i, 2), desc[i]);

  const std::string coeffs = "FilterCoefficients" + suffix;
  const int last = LastCoeffIndex(blk->MaxCoeff);
  for (int n = 0; n <= last; ++n) {
    ini.WriteString(coeffs, Key("alpha", n), FloatToStr(blk->alpha[n]));
    // beta keys are written only for IIR filters and only from index 1; reading such a file sets
    // beta0, and every beta of a FIR file, to 0.
    if (blk->Is_IIR && n >= 1) ini.WriteString(coeffs, Key("beta", n), FloatToStr(blk->beta[n]));
  }
}
}  // namespace

// Channel 0 has no suffix; channel n otherwise gets n+1 as text, so channel 1 uses sections such
// as "FilterParams2".
std::string FilterChannelSuffix(int ch) { return ch == 0 ? "" : IntToStr(ch + 1); }

void ReadFilterFile(const std::string& file, const std::string& suffix, DigiFilterBlock* blk,
                    FilterDescription* desc) {
  // A null block returns before the file is opened, so nothing is reported either.
  if (!blk) return;
  IniFile ini(AbsoluteName(file));
  ReportUnreadFilterFile(ini, "Filter file", "The filter keeps its coefficients");
  ReadFilterSections(ini, suffix, blk, desc);
}

void WriteFilterFile(const std::string& file, const std::string& suffix,
                     const DigiFilterBlock* blk, const FilterDescription& desc) {
  if (!blk) return;
  IniFile ini(AbsoluteName(file));
  WriteFilterSections(ini, suffix, blk, desc);
  ini.UpdateFile();
}

void LoadFilterAndDesignParams(int ch, const std::string& file) {
  // Only channels 0 and 1 are accepted, since both per-channel arrays are indexed with ch.
  if (ch < 0 || ch > 1) return;
  const std::string suffix = FilterChannelSuffix(ch);
  IniFile ini(AbsoluteName(file));
  ReportUnreadFilterFile(ini, "Filter file", "The filter keeps its coefficients");
  ReadFilterSections(ini, suffix, &g_EditedDigiFilters[ch], &g_FilterDescription);
  IIR3DesignParams& p = g_IIR3DesignParams[ch];
  const std::string sec = "IIR3design" + suffix;
  // An empty default makes StrToFloatDef fall back to the current value, so a missing key keeps
  // the design value.
  p.Fcenter = StrToFloatDef(ini.ReadString(sec, "Fcenter", ""), p.Fcenter);
  p.Bandwidth = StrToFloatDef(ini.ReadString(sec, "Bandwidth", ""), p.Bandwidth);
  p.Response = ini.ReadInteger(sec, "Response", p.Response);
}

void SaveFilterAndDesignParams(int ch, const std::string& file) {
  if (ch < 0 || ch > 1) return;
  const std::string suffix = FilterChannelSuffix(ch);
  IniFile ini(AbsoluteName(file));
  WriteFilterSections(ini, suffix, &g_EditedDigiFilters[ch], g_FilterDescription);
  const IIR3DesignParams& p = g_IIR3DesignParams[ch];
  const std::string sec = "IIR3design" + suffix;
  ini.WriteString(sec, "Fcenter", FloatToStr(p.Fcenter));
  ini.WriteString(sec, "Bandwidth", FloatToStr(p.Bandwidth));
  ini.WriteInteger(sec, "Response", p.Response);
  ini.UpdateFile();
}

void SetFilterControlWindowHook(std::function<void()> updateCoeffGrid) {
  g_UpdateCoeffGridHook = std::move(updateCoeffGrid);
}

void LoadFilterFileForChannel(int ch, const std::string& file, DigiFilterBlock* blk) {
  // Both the hook and the block must be present; without the hook nothing is read, so the grid
  // never lags behind the block.
  if (!g_UpdateCoeffGridHook || !blk) return;
  ReadFilterFile(file, FilterChannelSuffix(ch), blk, &g_FilterDescription);
  // The grid is refreshed before ActivateEditedFilter, and only after the read has filled the
  // block.
  g_UpdateCoeffGridHook();
  ActivateEditedFilter(ch);
}

void ReadFilterChainFile(const std::string& file, FilterChainDesign* d) {
  if (!d) return;
  IniFile ini(AbsoluteName(file));
  ReportUnreadFilterFile(ini, "Filter chain file", "The stage table keeps its values");
  // A missing NrOfStages keeps the current count; the count read is capped at
  // kFilterChainFileStages, and stages beyond it are left as they are.
  int n = ini.ReadInteger("FilterChainParams", "NrOfStages", d->NrOfStages);
  if (n > kFilterChainFileStages) n = kFilterChainFileStages;
  d->NrOfStages = n;
  for (int i = 0; i < n; ++i) {
    FilterChainStage& st = d->Stage[i];
    // Stage sections are numbered from 0: Stage0, Stage1, and so on.
    const std::string sec = Key("Stage", i);
    st.filter_type = ini.ReadInteger(sec, "filter_type", st.filter_type);
    st.f_center = StrToFloatDef(ini.ReadString(sec, "f_center", ""), st.f_center);
    st.bandwidth = StrToFloatDef(ini.ReadString(sec, "bandwidth", ""), st.bandwidth);
    st.gain = StrToFloatDef(ini.ReadString(sec, "gain", ""), st.gain);
  }
}

void WriteFilterChainFile(const std::string& file, FilterChainDesign* d) {
  if (!d) return;
  // The cap is applied to the caller's design itself, not only to what is written.
  if (d->NrOfStages > kFilterChainFileStages) d->NrOfStages = kFilterChainFileStages;
  IniFile ini(AbsoluteName(file));
  ini.WriteInteger("FilterChainParams", "NrOfStages", d->NrOfStages);
  for (int i = 0; i < d->NrOfStages; ++i) {
    const FilterChainStage& st = d->Stage[i];
    const std::string sec = Key("Stage", i);
    ini.WriteInteger(sec, "filter_type", st.filter_type);
    ini.WriteString(sec, "f_center", FloatToStr(st.f_center));
    ini.WriteString(sec, "bandwidth", FloatToStr(st.bandwidth));
    ini.WriteString(sec, "gain", FloatToStr(st.gain));
  }
  ini.UpdateFile();
}

namespace {
// Column order of each band row: Bands[b][0] holds l_edge, Bands[b][1] u_edge, and so on.
const char* const kBandKeys[4] = {"l_edge", "u_edge", "response", "weight"};
}

void ReadRemezDesignFile(const std::string& file, RemezDesignSpec* design) {
  if (!design) return;
  IniFile ini(AbsoluteName(file));
  ReportUnreadFilterFile(ini, "Filter design file", "The band table keeps its values");
  // NrCoeffs is kept as text, read and written without conversion.
  design->NrCoeffs = ini.ReadString("RemezFilterParams", "NrCoeffs", design->NrCoeffs);
  int nb = ini.ReadInteger("RemezFilterParams", "NrBands", 2);
  // The band count is held between 2 and 10; a missing key also gives 2.
  if (nb < 2) nb = 2;
  if (nb > 10) nb = 10;
  design->NrBands = nb;
  // A missing FltType becomes 1 rather than keeping the design's value.
  design->FltType = ini.ReadInteger("RemezFilterParams", "FltType", 1);
  for (int b = 0; b < nb; ++b) {
    // Band sections are numbered from 1, so band index 0 is read from "Band1".
    const std::string sec = Key("Band", b + 1);
    // A missing band key gives an empty string, replacing what the table held.
    for (int c = 0; c < 4; ++c) design->Bands[b][c] = ini.ReadString(sec, kBandKeys[c], "");
  }
}

void WriteRemezDesignFile(const std::string& file, const RemezDesignSpec& design) {
  IniFile ini(AbsoluteName(file));
  // Only the upper limit of 10 is applied here; the lower limit of 2 is applied only when reading.
  const int nb = design.NrBands > 10 ? 10 : design.NrBands;
  ini.WriteString("RemezFilterParams", "NrCoeffs", design.NrCoeffs);
  ini.WriteInteger("RemezFilterParams", "NrBands", nb);
  ini.WriteInteger("RemezFilterParams", "FltType", design.FltType);
  for (int b = 0; b < nb; ++b) {
    const std::string sec = Key("Band", b + 1);
    for (int c = 0; c < 4; ++c) ini.WriteString(sec, kBandKeys[c], design.Bands[b][c]);
  }
  ini.UpdateFile();
}
