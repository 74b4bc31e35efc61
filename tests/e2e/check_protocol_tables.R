# Recomputes the protocol tables that follow from the matched panel by plain
# arithmetic, from the panel rows themselves, and compares them with a run's
# tables at a relative tolerance of 1e-9:
#   protocol_primary_outcomes, protocol_model_input_diagnostics,
#   protocol_robustness_results, protocol_expanded_age_0_17_results,
#   and of the three model tables the labels, row and positive counts and the
#   point estimates of both models (refitted here: the penalised IRLS of the
#   program's two-part model and the ridge log-normal model with smearing).
#   The bootstrap intervals are not recomputed.
#
#   Rscript check_protocol_tables.R RUN_DIR DUMP_DIR \
#     RATIO1_PAIRS.csv RATIO2_PAIRS.csv CALIPER15_PAIRS.csv
#
# DUMP_DIR is written by tests/tools/dump_matched_panel with the run's options:
# the run's matched panel, the matched panel at the expanded age limit and the
# smallest component year, floats in hexadecimal so R reads the exact doubles.
# The *_PAIRS.csv files are matched_pairs_from_r of runs with --match-ratios 1,
# --match-ratios 2 and --match-caliper-days 15.
# The defaults of the run are assumed: discount rates 0, 0.03, 0.05 and
# cumulative entry end year 2014.
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 5)
run_dir <- args[1]
dump_dir <- args[2]
rates <- c(0, 0.03, 0.05)
entry_end_year <- 2014
tolerance <- 1e-9
local({
  script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
  source(file.path(dirname(normalizePath(script)), "..", "..", "tools", "r-reference",
                   "penalized_irls.R"))
})

read_dump <- function(name) {
  read.delim(file.path(dump_dir, name), colClasses = "character", quote = "",
             na.strings = character(0), comment.char = "")
}
read_panel <- function(name) {
  rows <- read_dump(name)
  for (column in c("year_fraction", "total_cost", "lpr_cost", "lmdb_cost", "primary_care_cost",
                   "hospital_drug_cost")) {
    rows[[column]] <- as.numeric(rows[[column]])
  }
  for (column in c("is_scd", "year", "index_year")) rows[[column]] <- as.integer(rows[[column]])
  rows$male <- as.integer(rows$sex == "male")
  rows
}
read_table <- function(name) {
  read.csv(file.path(run_dir, paste0(name, ".csv")), stringsAsFactors = FALSE,
           colClasses = "character")
}

failures <- 0
compared <- 0
same_number <- function(what, expected, actual) {
  compared <<- compared + 1
  ok <- (is.nan(expected) && is.nan(actual)) ||
    (!is.na(expected) && !is.na(actual) &&
       (expected == actual ||
          abs(expected - actual) <= tolerance * max(abs(expected), abs(actual))))
  if (!ok) {
    cat(sprintf("MISMATCH %s: expected %.17g, table %.17g\n", what, expected, actual))
    failures <<- failures + 1
  }
}
same_text <- function(what, expected, actual) {
  compared <<- compared + 1
  if (!identical(as.character(expected), as.character(actual))) {
    cat(sprintf("MISMATCH %s: expected '%s', table '%s'\n", what, expected, actual))
    failures <<- failures + 1
  }
}
as_num <- function(text) ifelse(text == "NaN", NaN, as.numeric(text))

rows <- read_panel("matched_panel_rows.tsv")
settings <- read_dump("config.tsv")
smallest <- as.integer(settings$value[settings$key == "component_min_year"])  # absent: none
cat(sprintf("matched panel: %d rows\n", nrow(rows)))

# Cost per person-year of each group and their difference.
group_mean <- function(cost, fraction) {
  total <- sum(fraction)
  if (!is.na(total) && total > 0) sum(cost * fraction) / total else 0
}
mean_gap <- function(cost, fraction, scd) {
  group_mean(cost[scd == 1], fraction[scd == 1]) - group_mean(cost[scd == 0], fraction[scd == 0])
}

# --- robustness -------------------------------------------------------------
expected <- data.frame(analysis = character(), metric = character(), value = numeric())
add <- function(analysis, metric, value) {
  expected[nrow(expected) + 1, ] <<- list(analysis, metric, value)
}
if (nrow(rows) > 0) {
  n <- nrow(rows)
  index <- min(floor((n - 1) * 0.99 + 0.5), n - 1)  # halves away from zero
  cap <- sort(rows$total_cost, na.last = TRUE)[index + 1]
  capped <- ifelse(is.nan(rows$total_cost), cap, pmin(rows$total_cost, cap))
  add("winsorized_99", "annual_mean_gap", mean_gap(capped, rows$year_fraction, rows$is_scd))
  kept <- !is.na(rows$total_cost) & rows$total_cost <= cap
  add("trim_top_1pct", "annual_mean_gap",
      mean_gap(rows$total_cost[kept], rows$year_fraction[kept], rows$is_scd[kept]))
  if (length(smallest) == 1) {
    cutoff <- smallest + 5
    late <- rows$index_year >= cutoff
    add("full_lookback_proxy", "annual_mean_gap",
        mean_gap(rows$total_cost[late], rows$year_fraction[late], rows$is_scd[late]))
    add("full_lookback_proxy", "entry_year_cutoff", cutoff)
  }
}
reruns <- c("matching_ratio_1", "matching_ratio_2", "matching_caliper_15")
for (i in seq_along(reruns)) {
  pairs <- if (file.size(args[2 + i]) == 0) data.frame(case_id = character()) else
    read.csv(args[2 + i], colClasses = "character")
  add(reruns[i], "pairs", nrow(pairs))
  add(reruns[i], "matched_cases", length(unique(pairs$case_id)))
}
table <- read_table("protocol_robustness_results")
same_number("robustness rows", nrow(expected), nrow(table))
for (i in seq_len(min(nrow(expected), nrow(table)))) {
  label <- paste(expected$analysis[i], expected$metric[i])
  same_text(paste("robustness row", i), label, paste(table$analysis[i], table$metric[i]))
  same_number(label, expected$value[i], as_num(table$value[i]))
}

# --- expanded ages ----------------------------------------------------------
expanded <- read_panel("expanded_panel_rows.tsv")
cat(sprintf("expanded matched panel: %d rows\n", nrow(expanded)))
age <- suppressWarnings(as.integer(expanded$index_dx_age))
band <- ifelse(is.na(age), NA, ifelse(age <= 5, "0-5", ifelse(age <= 11, "6-11",
                                                              ifelse(age <= 17, "12-17", NA))))
table <- read_table("protocol_expanded_age_0_17_results")
same_text("expanded bands", "0-5 6-11 12-17", paste(table$dx_age_band, collapse = " "))
for (i in seq_along(c("0-5", "6-11", "12-17"))) {
  b <- c("0-5", "6-11", "12-17")[i]
  sel <- !is.na(band) & band == b
  scd <- group_mean(expanded$total_cost[sel & expanded$is_scd == 1],
                    expanded$year_fraction[sel & expanded$is_scd == 1])
  other <- group_mean(expanded$total_cost[sel & expanded$is_scd == 0],
                      expanded$year_fraction[sel & expanded$is_scd == 0])
  same_number(paste(b, "scd"), scd, as_num(table$scd[i]))
  same_number(paste(b, "non_scd"), other, as_num(table$non_scd[i]))
  same_number(paste(b, "diff"), scd - other, as_num(table$diff[i]))
  same_number(paste(b, "ratio"), if (other == 0) 0 else scd / other, as_num(table$ratio[i]))
}

# --- person-level rows: primary outcomes and cumulative diagnostics ---------
selected <- rows[rows$index_year <= entry_end_year, ]
members <- split(selected, factor(selected$panel_id, levels = unique(selected$panel_id)))
discounted <- function(m, r) sum(m$total_cost * m$year_fraction / (1 + r)^(m$year - m$index_year))
per_member <- function(f) vapply(members, f, numeric(1), USE.NAMES = FALSE)
person <- data.frame(
  is_scd = per_member(function(m) m$is_scd[1]),
  years = per_member(function(m) sum(m$year_fraction)),
  annual = per_member(function(m) {
    y <- sum(m$year_fraction)
    if (y > 0) sum(m$total_cost * m$year_fraction) / y else NA
  }),
  partial = per_member(function(m) sum(m$year_fraction < 1, na.rm = TRUE)),
  count = per_member(function(m) nrow(m)))
for (k in seq_along(rates)) {
  person[[paste0("cum", k)]] <- per_member(function(m) discounted(m, rates[k]))
}

table <- read_table("protocol_primary_outcomes")
if (nrow(selected) == 0) {
  same_number("primary outcome rows", 0, nrow(table))
} else {
  same_number("primary outcome rows", 1 + length(rates), nrow(table))
  group <- function(flag) person[person$is_scd == flag, ]
  summary_of <- function(g) {
    present <- g$annual[!is.na(g$annual)]
    list(n = nrow(g), annual = if (length(present) > 0) mean(present) else 0,
         years = sum(g$years), share = if (sum(g$count) > 0) sum(g$partial) / sum(g$count) else 0,
         cum = sapply(seq_along(rates), function(k) if (nrow(g) > 0) sum(g[[paste0("cum", k)]]) / nrow(g) else 0))
  }
  s <- summary_of(group(1))
  o <- summary_of(group(0))
  values <- rbind(c(s$annual, o$annual), cbind(s$cum, o$cum))
  for (i in seq_len(nrow(values))) {
    label <- if (i == 1) "annual_mean_cost_per_person_year" else
      paste("cumulative_10y_mean_cost", rates[i - 1])
    same_text(paste("primary endpoint", i),
              if (i == 1) "annual_mean_cost_per_person_year" else "cumulative_10y_mean_cost",
              table$endpoint[i])
    if (i > 1) same_number(paste(label, "discount_rate"), rates[i - 1], as_num(table$discount_rate[i]))
    sv <- values[i, 1]
    ov <- values[i, 2]
    same_number(paste(label, "scd_value"), sv, as_num(table$scd_value[i]))
    same_number(paste(label, "non_scd_value"), ov, as_num(table$non_scd_value[i]))
    same_number(paste(label, "diff"), sv - ov, as_num(table$diff[i]))
    same_number(paste(label, "ratio"), if (ov == 0) 0 else sv / ov, as_num(table$ratio[i]))
    same_number(paste(label, "scd_n_persons"), s$n, as_num(table$scd_n_persons[i]))
    same_number(paste(label, "non_scd_n_persons"), o$n, as_num(table$non_scd_n_persons[i]))
    same_number(paste(label, "scd_observed_person_years"), s$years,
                as_num(table$scd_observed_person_years[i]))
    same_number(paste(label, "non_scd_observed_person_years"), o$years,
                as_num(table$non_scd_observed_person_years[i]))
    same_number(paste(label, "scd_partial_year_share"), s$share,
                as_num(table$scd_partial_year_share[i]))
    same_number(paste(label, "non_scd_partial_year_share"), o$share,
                as_num(table$non_scd_partial_year_share[i]))
  }
}

# --- model-input diagnostics ------------------------------------------------
diagnose <- function(v) {
  finite <- v[is.finite(v)]
  n <- length(finite)
  if (n == 0) {
    return(c(length(v), 0, length(v), 0, 0, 0, 0, 0, NaN, NaN, NaN, NaN, 0))
  }
  m <- sum(finite) / n
  zeros <- finite[finite == 0]
  unique_count <- length(unique(finite)) +
    (any(1 / zeros < 0) && any(1 / zeros > 0))  # 0.0 and -0.0 are two bit patterns
  c(length(v), n, length(v) - n, sum(finite < 0), sum(finite == 0), sum(finite > 0),
    sum(finite > 0) / n, sum(finite == 0) / n, m, sqrt(sum((finite - m)^2) / n),
    min(finite), max(finite), unique_count)
}
diagnostic_columns <- c("n_rows", "n_finite", "n_non_finite", "n_negative", "n_zero",
                        "n_positive", "positive_share", "zero_share", "mean_outcome",
                        "sd_outcome", "min_outcome", "max_outcome", "n_unique_values")
outcomes <- list(list("annual_person_year_total_cost", "", "", rows$total_cost))
for (k in seq_along(rates)) {
  outcomes[[length(outcomes) + 1]] <-
    list("cumulative_10y", "", rates[k], person[[paste0("cum", k)]])
}
for (component in c("lpr", "lmdb", "primary_care", "hospital_drugs")) {
  column <- if (component == "hospital_drugs") "hospital_drug_cost" else paste0(component, "_cost")
  outcomes[[length(outcomes) + 1]] <- list("component", component, "", rows[[column]])
}
if (nrow(rows) == 0) outcomes <- list()
diagnostics <- read_table("protocol_model_input_diagnostics")
same_number("diagnostics rows", length(outcomes), nrow(diagnostics))
model_tables <- list(annual = read_table("protocol_two_part_annual_models"),
                     cumulative = read_table("protocol_two_part_cumulative_models"),
                     component = read_table("protocol_two_part_component_models"))
same_number("annual model rows", if (nrow(rows) > 0) 2 else 0, nrow(model_tables$annual))
same_number("cumulative model rows", if (nrow(rows) > 0) 2 * length(rates) else 0,
            nrow(model_tables$cumulative))
same_number("component model rows", if (nrow(rows) > 0) 8 else 0, nrow(model_tables$component))
model_row <- c(0, 0, 0)  # next row of each model table
for (i in seq_len(min(length(outcomes), nrow(diagnostics)))) {
  o <- outcomes[[i]]
  label <- paste(o[[1]], o[[2]], o[[3]])
  same_text(paste("diagnostics", i, "endpoint"), o[[1]], diagnostics$endpoint[i])
  same_text(paste("diagnostics", i, "component"), o[[2]], diagnostics$component[i])
  if (o[[3]] != "") same_number(paste(label, "discount_rate"), o[[3]], as_num(diagnostics$discount_rate[i]))
  values <- diagnose(o[[4]])
  for (j in seq_along(diagnostic_columns)) {
    same_number(paste(label, diagnostic_columns[j]), values[j],
                as_num(diagnostics[[diagnostic_columns[j]]][i]))
  }
  # The outcome's two model rows: its labels, rows and positive outcomes.
  which <- match(o[[1]], c("annual_person_year_total_cost", "cumulative_10y", "component"))
  models <- model_tables[[which]]
  for (model in c("two_part", "lognormal")) {
    model_row[which] <- model_row[which] + 1
    r <- model_row[which]
    if (r > nrow(models)) next
    same_text(paste(label, model, "labels"), paste(o[[1]], o[[2]], model),
              paste(models$endpoint[r], models$component[r], models$model[r]))
    if (o[[3]] != "") same_number(paste(label, model, "rate"), o[[3]], as_num(models$discount_rate[r]))
    same_number(paste(label, model, "n_rows"), values[1], as_num(models$n_rows[r]))
    same_number(paste(label, model, "n_positive"), values[6], as_num(models$n_positive[r]))
  }
}

# --- point estimates of the models -----------------------------------------
# Design: intercept, exposure, follow-up year, male; a follow-up year or male
# column without variation is dropped. Costs below zero count as 0.
ridge <- 1e-4
penalty <- function(p) diag(c(0, rep(ridge, p - 1)), p, p)
# The program's stopping rule; a fit that does not stop gives no estimate.
irls <- function(X, y, family) {
  penalized_irls(X, y, family, ridge, max_steps = 50, tolerance = 1e-6, weight_floor = 1e-6,
                 on_limit = "null")
}
adjusted_mean_differences <- function(cost, is_scd, followup_year, male) {
  X <- cbind(1, is_scd, followup_year, male)
  varies <- apply(X, 2, function(column) max(column) - min(column) > 1e-12)
  X <- X[, c(TRUE, TRUE, varies[3:4]), drop = FALSE]
  y <- pmax(cost, 0)
  positive <- y > 0
  exposed <- X
  exposed[, 2] <- 1
  unexposed <- X
  unexposed[, 2] <- 0
  two_part <- NaN
  if (mean(positive) < 0.995) {
    lb <- irls(X, as.numeric(positive), "logistic")
    gb <- irls(X[positive, , drop = FALSE], y[positive], "gamma")
    expected <- function(D) (1 / (exp(-drop(D %*% lb)) + 1)) * exp(drop(D %*% gb))
    if (!is.null(lb) && !is.null(gb)) two_part <- mean(expected(exposed) - expected(unexposed))
  }
  Xp <- X[positive, , drop = FALSE]
  l <- log(y[positive])
  b <- drop(solve(crossprod(Xp) + penalty(ncol(X)), crossprod(Xp, l)))
  smearing <- mean(exp(l - drop(Xp %*% b)))
  c(two_part = two_part,
    lognormal = mean(exp(drop(exposed %*% b)) * smearing - exp(drop(unexposed %*% b)) * smearing))
}
if (nrow(rows) > 0) {
  followup <- rows$year - rows$index_year
  first_row <- match(names(members), rows$panel_id)
  fits <- list(list("annual", 1, adjusted_mean_differences(rows$total_cost, rows$is_scd, followup, rows$male)))
  for (k in seq_along(rates)) {
    fits[[length(fits) + 1]] <- list(
      "cumulative", 2 * k - 1,
      adjusted_mean_differences(person[[paste0("cum", k)]], person$is_scd, rep(0, nrow(person)),
                                rows$male[first_row]))
  }
  for (i in seq_along(c("lpr", "lmdb", "primary_care", "hospital_drugs"))) {
    column <- c("lpr_cost", "lmdb_cost", "primary_care_cost", "hospital_drug_cost")[i]
    fits[[length(fits) + 1]] <- list(
      "component", 2 * i - 1, adjusted_mean_differences(rows[[column]], rows$is_scd, followup, rows$male))
  }
  for (f in fits) {
    models <- model_tables[[f[[1]]]]
    for (j in 1:2) {
      r <- f[[2]] + j - 1
      if (r > nrow(models)) next
      same_number(paste(f[[1]], "row", r, models$model[r], "adjusted_mean_diff"), f[[3]][[j]],
                  as_num(models$adjusted_mean_diff[r]))
    }
  }
}

if (failures > 0) {
  cat(sprintf("%d mismatches\n", failures))
  quit(status = 1)
}
cat(sprintf("protocol tables agree with the panel rows (%d values and labels)\n", compared))
