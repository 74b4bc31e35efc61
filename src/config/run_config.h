#pragma once
// The resolved, immutable configuration of one run, in slices by concern.
// Each slice's member initialisers are its defaults; the command line's
// default texts are made from them.

#include "config/auxiliary_settings.h"
#include "config/cohort_window.h"
#include "config/disclosure_settings.h"
#include "config/folder_settings.h"
#include "config/matching_settings.h"
#include "config/model_settings.h"
#include "config/tariff_settings.h"

namespace corvane {

struct RunConfig {
  FolderSettings folders;
  CohortWindow window;
  MatchingSettings matching;
  ModelSettings models;
  DisclosureSettings disclosure;
  TariffSettings tariffs;
  AuxiliarySettings auxiliary;

  // Every slice at its defaults: the run of a command line without options.
  static RunConfig defaults() { return RunConfig{}; }

  bool operator==(const RunConfig&) const = default;
};

}  // namespace corvane
