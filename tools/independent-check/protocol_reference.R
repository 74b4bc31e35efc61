# Independent recomputation of the seven protocol tables from a panel dump.
#
#   Rscript protocol_reference.R DUMP_DIR OUT_DIR
#
# DUMP_DIR is what tests/tools/dump_matched_panel writes (the panels, settings
# and matching re-run counts of one run); OUT_DIR gets protocol_*.csv with the
# program's columns, every float with 17 significant digits. The bootstrap index
# streams come from tools/chacha-reference/chacha_reference.py, so the resamples
# are the program's, draw for draw. Written from the rules of the modeling
# stage, not from the program's code:
#   - panel members are grouped by panel_id in order of first appearance;
#   - the two-part model: logistic IRLS and gamma log-link IRLS on the positive
#     rows, ridge 1e-4 off the intercept, 50 steps, tolerance 1e-6 on the largest
#     coefficient change, variance floor 1e-6; the log-normal model: ridge 1e-4
#     least squares of log cost with the smearing factor;
#   - percentile intervals by nearest rank over the finite estimates.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript protocol_reference.R DUMP_DIR OUT_DIR")
dump_dir <- args[1]
out_dir <- args[2]
here <- local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  dirname(normalizePath(sub("^--file=", "", file_arg[1])))
})
chacha <- file.path(here, "..", "chacha-reference", "chacha_reference.py")
source(file.path(here, "protocol_model.R"))
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

# ---------------------------------------------------------------- reading

read_tsv <- function(name) {
  read.delim(file.path(dump_dir, name), colClasses = "character", quote = "",
             na.strings = character(0), comment.char = "", check.names = FALSE)
}

float_columns <- c("year_fraction", "total_cost", "lpr_cost", "lmdb_cost", "primary_care_cost",
                   "hospital_drug_cost")

read_panel <- function(name) {
  rows <- read_tsv(name)
  for (column in float_columns) rows[[column]] <- as.numeric(rows[[column]])
  rows$is_scd <- rows$is_scd == "1"
  rows$index_year <- as.numeric(rows$index_year)
  rows$year <- as.numeric(rows$year)
  rows$followup_year <- as.numeric(rows$followup_year)
  rows$index_dx_age <- suppressWarnings(as.numeric(rows$index_dx_age))  # "NA" when absent
  rows
}

config_rows <- read_tsv("config.tsv")
setting <- function(key) config_rows$value[config_rows$key == key]
bootstrap_iter <- as.numeric(setting("bootstrap_iter"))
bootstrap_seed <- setting("bootstrap_seed")  # text: a 64-bit value does not fit a double
cumulative_entry_end_year <- as.numeric(setting("cumulative_entry_end_year"))
discount_rates <- as.numeric(setting("discount_rate"))
component_min_year <- as.numeric(setting("component_min_year"))  # empty when no components

panel_rows <- read_panel("panel_rows.tsv")
matched <- read_panel("matched_panel_rows.tsv")
expanded <- read_panel("expanded_panel_rows.tsv")
reruns <- read_tsv("matching_reruns.tsv")

# ---------------------------------------------------------------- bootstrap

index_stream <- function(seed, offsets, n, count) {
  file <- tempfile()
  on.exit(unlink(file))
  status <- system2("python3", c(shQuote(chacha), "indices", seed, sprintf("%.0f", n),
                                 sprintf("%.0f", count), offsets), stdout = file)
  if (!identical(status, 0L)) stop("the generator reference failed")
  scan(file, what = numeric(), quiet = TRUE)
}

bootstrap <- function(rows, values, draws, seed, offsets) {
  n <- length(values)
  none <- list(ci = NULL, successful = 0, requested = draws)
  if (n < 20 || draws < 20) return(list(none, none))
  stream <- index_stream(seed, offsets, n, n * draws)
  two_part <- numeric()
  lognormal <- numeric()
  for (b in seq_len(draws)) {
    pick <- stream[((b - 1) * n + 1):(b * n)] + 1
    input <- prepare(values[pick], rows$is_scd[pick], rows$followup_year[pick], rows$sex[pick])
    if (!is.null(input$error)) next
    fit <- fit_cost_models(input)
    if (!is.na(fit$two_part_amd) && is.finite(fit$two_part_amd)) {
      two_part <- c(two_part, fit$two_part_amd)
    }
    if (!is.na(fit$lognormal_amd) && is.finite(fit$lognormal_amd)) {
      lognormal <- c(lognormal, fit$lognormal_amd)
    }
  }
  interval <- function(estimates) {
    list(ci = if (length(estimates) == 0) NULL else
           c(quantile_nearest_rank(estimates, 0.025), quantile_nearest_rank(estimates, 0.975)),
         successful = length(estimates), requested = draws)
  }
  list(interval(two_part), interval(lognormal))
}

# ---------------------------------------------------------------- the outcomes

model_rows <- function(endpoint, component, rate, point, intervals) {
  status_two_part <- if (!is.na(point$two_part_error) &&
                         startsWith(point$two_part_error, "not_applicable:")) {
    "not_applicable"
  } else if (present(point$two_part_amd)) "ok" else "fit_failed"
  status_lognormal <- if (present(point$lognormal_amd)) "ok" else "fit_failed"
  one <- function(model, amd, status, error, q) {
    # No estimate, no interval: the draws alone describe nothing that is reported.
    no_interval <- is.null(q$ci) || is.na(amd)
    data.frame(endpoint = endpoint, component = component, discount_rate = rate, model = model,
               n_rows = point$n_rows, n_positive = point$n_positive,
               adjusted_mean_diff = if (is.na(amd)) NaN else amd,
               ci_low = if (no_interval) NA else q$ci[1],
               ci_high = if (no_interval) NA else q$ci[2],
               fit_status = status, fit_error = error,
               bootstrap_successful_draws = q$successful,
               bootstrap_requested_draws = q$requested)
  }
  rbind(one("two_part", point$two_part_amd, status_two_part, point$two_part_error, intervals[[1]]),
        one("lognormal", point$lognormal_amd, status_lognormal, point$lognormal_error,
            intervals[[2]]))
}

diagnostics <- NULL
run_outcome <- function(rows, values, endpoint, component, rate, draws, offsets) {
  diagnostics <<- rbind(diagnostics, diagnostics_row(values, endpoint, component, rate))
  point <- fit_models_for_outcome(rows, values)
  intervals <- bootstrap(rows, values, draws, bootstrap_seed, offsets)
  model_rows(endpoint, component, rate, point, intervals)
}

# k(r): r x 1000 truncated, saturated to the unsigned 64-bit range, as decimal text.
seed_step <- function(rate) {
  product <- rate * 1000
  if (is.na(product) || product < 0) return("0")
  if (product >= 2^64) return("18446744073709551615")
  sprintf("%.0f", trunc(product))
}

annual_models <- NULL
cumulative_models <- NULL
component_models <- NULL
if (nrow(matched) > 0) {
  annual_models <- run_outcome(matched, matched$total_cost, "annual_person_year_total_cost", NA,
                               NA, bootstrap_iter, "0")

  groups <- groups_by_panel_id(matched$panel_id)
  for (rate in discount_rates) {
    people <- do.call(rbind, lapply(groups, function(i) {
      first <- matched[i[1], ]
      if (first$index_year > cumulative_entry_end_year) return(NULL)
      r <- matched[i, ]
      first$total_cost <- seq_sum(r$total_cost * r$year_fraction / (1 + rate)^r$followup_year, -0)
      first$followup_year <- 0
      first
    }))
    if (is.null(people)) people <- matched[0, ]
    cumulative_models <- rbind(cumulative_models,
                               run_outcome(people, people$total_cost, "cumulative_10y", NA, rate,
                                           bootstrap_iter, c("11", seed_step(rate))))
  }

  component_draws <- max(50, bootstrap_iter %/% 2)
  components <- c(lpr = "lpr_cost", lmdb = "lmdb_cost", primary_care = "primary_care_cost",
                  hospital_drugs = "hospital_drug_cost")
  for (name in names(components)) {
    component_models <- rbind(component_models,
                              run_outcome(matched, matched[[components[[name]]]], "component",
                                          name, NA, component_draws, "31"))
  }
}

# ---------------------------------------------------------------- robustness, expanded ages

robustness <- NULL
add_robustness <- function(analysis, metric, value) {
  robustness <<- rbind(robustness, data.frame(analysis = analysis, metric = metric, value = value))
}
n <- nrow(matched)
if (n >= 1) {
  sorted <- sort(matched$total_cost, na.last = TRUE)
  cap <- sorted[min(round_half_away((n - 1) * 0.99), n - 1) + 1]
  cost <- matched$total_cost
  winsorized <- ifelse(is.na(cost), cap, pmin(cost, cap))
  add_robustness("winsorized_99", "annual_mean_gap",
                 annual_mean_gap(winsorized, matched$year_fraction, matched$is_scd))
  kept <- !is.na(cost) & cost <= cap
  add_robustness("trim_top_1pct", "annual_mean_gap",
                 annual_mean_gap(cost[kept], matched$year_fraction[kept], matched$is_scd[kept]))
  if (length(component_min_year) == 1) {
    cutoff <- component_min_year + 5
    late <- matched$index_year >= cutoff
    add_robustness("full_lookback_proxy", "annual_mean_gap",
                   annual_mean_gap(cost[late], matched$year_fraction[late], matched$is_scd[late]))
    add_robustness("full_lookback_proxy", "entry_year_cutoff", cutoff)
  }
}
for (i in seq_len(nrow(reruns))) {
  add_robustness(reruns$analysis[i], "pairs", as.numeric(reruns$pairs[i]))
  add_robustness(reruns$analysis[i], "matched_cases", as.numeric(reruns$matched_cases[i]))
}

expanded_rows <- NULL
age <- expanded$index_dx_age
band_of <- ifelse(is.na(age), NA, ifelse(age <= 5, "0-5", ifelse(age <= 11, "6-11",
                                                                ifelse(age <= 17, "12-17", NA))))
for (band in c("0-5", "6-11", "12-17")) {
  in_band <- !is.na(band_of) & band_of == band
  group_mean <- function(flag) {
    keep <- in_band & expanded$is_scd == flag
    total <- seq_sum(expanded$year_fraction[keep])
    if (total > 0) seq_sum(expanded$total_cost[keep] * expanded$year_fraction[keep]) / total else 0
  }
  scd <- group_mean(TRUE)
  non <- group_mean(FALSE)
  expanded_rows <- rbind(expanded_rows,
                         data.frame(dx_age_band = band, scd = scd, non_scd = non, diff = scd - non,
                                    ratio = if (!is.na(non) && non == 0) 0 else scd / non))
}

# ---------------------------------------------------------------- writing

float_text <- function(x) ifelse(is.na(x) & !is.nan(x), "", sprintf("%.17g", x))
write_table <- function(rows, name) {
  path <- file.path(out_dir, paste0(name, ".csv"))
  if (is.null(rows) || nrow(rows) == 0) {
    file.create(path)
    return(invisible())
  }
  text <- lapply(rows, function(column) {
    if (is.numeric(column)) float_text(column) else ifelse(is.na(column), "", column)
  })
  write.table(as.data.frame(text, check.names = FALSE), path, sep = ",", quote = FALSE,
              row.names = FALSE, col.names = names(rows))
}

write_table(primary_outcomes(panel_rows, cumulative_entry_end_year, discount_rates),
            "protocol_primary_outcomes")
write_table(annual_models, "protocol_two_part_annual_models")
write_table(cumulative_models, "protocol_two_part_cumulative_models")
write_table(component_models, "protocol_two_part_component_models")
write_table(diagnostics, "protocol_model_input_diagnostics")
write_table(robustness, "protocol_robustness_results")
write_table(expanded_rows, "protocol_expanded_age_0_17_results")
