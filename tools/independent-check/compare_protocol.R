# Compares the seven protocol tables of two folders:
#
#   Rscript compare_protocol.R REFERENCE_DIR PROGRAM_DIR
#
# Texts, optional texts and counts must be equal; floats must agree to 1e-9
# relative (NaN only with NaN, infinities only with themselves, an empty field
# only with an empty field). Every difference is printed as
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

floats_agree <- function(a, b) {
  if (is.nan(a) || is.nan(b)) return(is.nan(a) && is.nan(b))
  if (a == b) return(TRUE)
  if (is.infinite(a) || is.infinite(b)) return(FALSE)
  abs(a - b) <= relative_tolerance * max(abs(a), abs(b))
}

problems <- character()
report <- function(...) problems <<- c(problems, paste0(...))

compared_cells <- 0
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
