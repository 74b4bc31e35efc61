# Compares the seven protocol tables of two folders:
#
#   Rscript compare_protocol.R REFERENCE_DIR PROGRAM_DIR
#
# Texts, optional texts and counts must be equal; floats must agree to 1e-9
# relative (NaN only with NaN, infinities only with themselves, an empty field
# only with an empty field). An adjusted mean difference or bootstrap bound
# that is zero in exact arithmetic (a resample whose positive costs all lie in
# one exposure group leaves the exposure coefficient to the ridge alone) comes
# out as rounding noise of the linear solve, different in each implementation;
# so in those three columns two values that both lie within 1e-9 of the
# outcome's largest absolute value of zero (that value from the reference's
# diagnostics row of the same outcome) count as equal. Every difference is printed as
# "table row N column C: reference R, program P"; the exit status is 1 when
# there is any.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript compare_protocol.R REFERENCE_DIR PROGRAM_DIR")

tables <- c("protocol_primary_outcomes", "protocol_two_part_annual_models",
            "protocol_two_part_cumulative_models", "protocol_two_part_component_models",
            "protocol_model_input_diagnostics", "protocol_robustness_results",
            "protocol_expanded_age_0_17_results")
text_columns <- c("endpoint", "component", "model", "fit_status", "fit_error", "analysis",
                  "metric", "dx_age_band")
count_column <- function(name) {
  startsWith(name, "n_") || endsWith(name, "_n_persons") ||
    name %in% c("bootstrap_successful_draws", "bootstrap_requested_draws")
}
relative_tolerance <- 1e-9

read_table <- function(dir, name) {
  path <- file.path(dir, paste0(name, ".csv"))
  if (!file.exists(path)) return(NULL)
  if (file.info(path)$size == 0) return(data.frame())
  read.csv(path, colClasses = "character", na.strings = character(0), check.names = FALSE)
}

as_float <- function(text) {
  value <- suppressWarnings(as.numeric(text))
  if (is.na(value) && !(text %in% c("NaN", "nan"))) stop("not a float text: ", text)
  value
}

floats_agree <- function(a, b, scale = 0) {
  if (is.nan(a) || is.nan(b)) return(is.nan(a) && is.nan(b))
  if (a == b) return(TRUE)
  if (is.infinite(a) || is.infinite(b)) return(FALSE)
  largest <- max(abs(a), abs(b))
  abs(a - b) <= relative_tolerance * largest || largest <= relative_tolerance * scale
}

estimate_columns <- c("adjusted_mean_diff", "ci_low", "ci_high")
reference_diagnostics <- NULL
# The largest absolute outcome value of a model row's outcome, or 0.
outcome_scale <- function(row) {
  d <- reference_diagnostics
  if (is.null(d) || nrow(d) == 0) return(0)
  match <- which(d$endpoint == row$endpoint & d$component == row$component &
                   d$discount_rate == row$discount_rate)
  if (length(match) == 0) return(0)
  bounds <- suppressWarnings(as.numeric(c(d$min_outcome[match[1]], d$max_outcome[match[1]])))
  bounds <- abs(bounds[is.finite(bounds)])
  if (length(bounds) == 0) 0 else max(bounds)
}

problems <- character()
report <- function(...) problems <<- c(problems, paste0(...))

compared_cells <- 0
reference_diagnostics <- read_table(args[1], "protocol_model_input_diagnostics")
for (name in tables) {
  reference <- read_table(args[1], name)
  program <- read_table(args[2], name)
  if (is.null(reference)) stop("reference table missing: ", name)
  if (is.null(program)) {
    report(name, ": the program wrote no file")
    next
  }
  if (!identical(names(reference), names(program)) && nrow(reference) + nrow(program) > 0) {
    report(name, ": columns differ: reference ", paste(names(reference), collapse = ","),
           "; program ", paste(names(program), collapse = ","))
    next
  }
  if (nrow(reference) != nrow(program)) {
    report(name, ": ", nrow(reference), " reference rows, ", nrow(program), " program rows")
  }
  for (row in seq_len(min(nrow(reference), nrow(program)))) {
    for (column in names(reference)) {
      r <- reference[[column]][row]
      p <- program[[column]][row]
      compared_cells <- compared_cells + 1
      same <- if (column %in% text_columns) {
        identical(r, p)
      } else if (r == "" || p == "") {
        r == "" && p == ""
      } else if (count_column(column)) {
        as_float(r) == as_float(p)
      } else if (column %in% estimate_columns) {
        floats_agree(as_float(r), as_float(p), outcome_scale(reference[row, ]))
      } else {
        floats_agree(as_float(r), as_float(p))
      }
      if (!same) {
        report(name, " row ", row, " column ", column, ": reference \"", r, "\", program \"", p,
               "\"")
      }
    }
  }
}

if (length(problems) > 0) {
  writeLines(problems)
  cat(length(problems), "difference(s) in the protocol tables\n")
  quit(status = 1)
}
cat("protocol tables agree:", length(tables), "tables,", compared_cells, "cells\n")
