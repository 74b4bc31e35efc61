# Compares two files written by reference.R:
#   Rscript compare.R COMMITTED FRESH
# Every key must be in both with the same shape, and every value must agree with
# its fresh counterpart to 1e-10 of the largest magnitude in that matrix (R's
# printing and BLAS may move the last digits, nothing more). Exits with status 1
# on the first difference report.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript compare.R COMMITTED FRESH")

read_reference <- function(path) {
  fields <- strsplit(readLines(path), " ", fixed = TRUE)
  values <- lapply(fields, function(f) {
    matrix(as.numeric(f[-(1:3)]), nrow = as.integer(f[2]), ncol = as.integer(f[3]))
  })
  names(values) <- vapply(fields, `[`, "", 1)
  values
}

committed <- read_reference(args[1])
fresh <- read_reference(args[2])
tolerance <- 1e-10
problems <- character()
for (key in union(names(committed), names(fresh))) {
  a <- committed[[key]]
  b <- fresh[[key]]
  if (is.null(a) || is.null(b)) {
    problems <- c(problems, sprintf("%s: only in the %s values", key, if (is.null(a)) "fresh" else "committed"))
  } else if (!identical(dim(a), dim(b))) {
    problems <- c(problems, sprintf("%s: shape differs", key))
  } else {
    scale <- max(abs(b))
    worst <- max(abs(a - b))
    if (!is.finite(worst) || worst > tolerance * scale) {
      problems <- c(problems, sprintf("%s: differs by %.3g (scale %.3g)", key, worst, scale))
    }
  }
}
checked <- length(union(names(committed), names(fresh)))
if (length(problems) > 0) {
  writeLines(problems, stderr())
  cat(sprintf("r-reference: %d passed, %d failed\n", checked - length(problems), length(problems)))
  quit(status = 1)
}
cat(sprintf("r-reference: %d passed, 0 failed\n", checked))
