# The rules of the protocol analyses as plain R functions, shared by
# protocol_reference.R and self_test.R.

# Sum in row order, one double after another, from `start`.
seq_sum <- function(x, start = 0) {
  s <- start
  for (v in x) s <- s + v
  s
}

# Groups of row numbers by panel_id, in order of first appearance.
groups_by_panel_id <- function(panel_id) {
  unname(split(seq_along(panel_id), factor(panel_id, levels = unique(panel_id))))
}

# An estimate is absent as NA; a fit that succeeded may still give NaN, which
# counts as present.
present <- function(x) !is.na(x) || is.nan(x)

round_half_away <- function(x) {
  k <- trunc(x)
  if (abs(x - k) >= 0.5) k + sign(x) else k
}

# ---------------------------------------------------------------- primary outcomes

primary_outcomes <- function(rows, cumulative_entry_end_year, discount_rates) {
  selected <- rows[rows$cohort_type == "matched" & rows$index_year <= cumulative_entry_end_year, ]
  if (nrow(selected) == 0) return(NULL)
  members <- lapply(groups_by_panel_id(selected$panel_id), function(i) {
    r <- selected[i, ]
    observed <- seq_sum(r$year_fraction, -0)
    list(
      annual = if (observed > 0) seq_sum(r$total_cost * r$year_fraction, -0) / observed else NA,
      cumulative = vapply(discount_rates, function(rate) {
        seq_sum(r$total_cost * r$year_fraction / (1 + rate)^r$followup_year, -0)
      }, 0),
      observed = observed,
      partial = sum(!is.na(r$year_fraction) & r$year_fraction < 1),
      rows = nrow(r),
      is_scd = r$is_scd[1])
  })
  summarize <- function(flag) {
    group <- Filter(function(m) m$is_scd == flag, members)
    n <- length(group)
    annual <- unlist(lapply(group, function(m) if (is.na(m$annual)) NULL else m$annual))
    rows_total <- sum(vapply(group, function(m) m$rows, 0))
    list(
      n = n,
      annual = if (length(annual) == 0) 0 else seq_sum(annual) / length(annual),
      observed = seq_sum(vapply(group, function(m) m$observed, 0)),
      partial_share = if (rows_total == 0) 0 else
        sum(vapply(group, function(m) m$partial, 0)) / rows_total,
      cumulative = vapply(seq_along(discount_rates), function(k) {
        if (n == 0) 0 else seq_sum(vapply(group, function(m) m$cumulative[k], 0)) / n
      }, 0))
  }
  scd <- summarize(TRUE)
  non <- summarize(FALSE)
  make_row <- function(endpoint, rate, a, b) {
    data.frame(endpoint = endpoint, discount_rate = rate, scd_value = a, non_scd_value = b,
               diff = a - b, ratio = if (!is.na(b) && b == 0) 0 else a / b,
               scd_n_persons = scd$n, non_scd_n_persons = non$n,
               scd_observed_person_years = scd$observed,
               non_scd_observed_person_years = non$observed,
               scd_partial_year_share = scd$partial_share,
               non_scd_partial_year_share = non$partial_share)
  }
  out <- make_row("annual_mean_cost_per_person_year", NA, scd$annual, non$annual)
  for (k in seq_along(discount_rates)) {
    out <- rbind(out, make_row("cumulative_10y_mean_cost", discount_rates[k],
                               scd$cumulative[k], non$cumulative[k]))
  }
  out
}

# ---------------------------------------------------------------- cost models

ridge <- 1e-4
max_steps <- 50
tolerance <- 1e-6
min_weight <- 1e-6

# LinearSolveFailed when the system has no finite solution.
solve_or_null <- function(A, B) {
  x <- tryCatch(solve(A, B, tol = 0), error = function(e) NULL)
  if (is.null(x) || any(!is.finite(x))) NULL else x
}

penalised_bread <- function(X, W) {
  A <- crossprod(X, X * W)
  diag(A)[-1] <- diag(A)[-1] + ridge
  A
}

largest_change <- function(new, old) {
  d <- abs(new - old)
  d <- d[!is.na(d)]
  if (length(d) == 0) 0 else max(0, d)
}

# One IRLS part: the coefficients, or the error text.
irls <- function(X, y, family) {
  b <- rep(0, ncol(X))
  if (family == "gamma") {
    m <- mean(y)
    if (m > 0) b[1] <- log(m)
  }
  for (step in seq_len(max_steps)) {
    eta <- drop(X %*% b)
    if (family == "logistic") {
      mu <- 1 / (exp(-eta) + 1)
      v <- (1 - mu) * mu
      v[is.na(v) | v < min_weight] <- min_weight
      W <- v
      z <- (y - mu) / v + eta
    } else {
      mu <- exp(eta)
      W <- rep(1, length(y))
      z <- (y - mu) / mu + eta
    }
    b_new <- solve_or_null(penalised_bread(X, W), crossprod(X, W * z))
    if (is.null(b_new)) return("linear solve failed")
    b_new <- drop(b_new)
    converged <- tolerance > largest_change(b_new, b)
    b <- b_new
    if (converged) return(b)
  }
  "model failed to converge"
}

# The model-based covariance at the fitted coefficients: only its solve can fail.
covariance_fails <- function(X, b, family) {
  eta <- drop(X %*% b)
  if (family == "logistic") {
    mu <- 1 / (exp(-eta) + 1)
    W <- (1 - mu) * mu
    W[is.na(W) | W < min_weight] <- min_weight
  } else {
    W <- rep(1, nrow(X))
  }
  is.null(solve_or_null(penalised_bread(X, W), diag(ncol(X))))
}

fit_two_part <- function(X, y) {
  d <- as.numeric(y > 0)
  logistic <- irls(X, d, "logistic")
  if (is.character(logistic)) return(logistic)
  positive <- which(y > 0)
  if (length(positive) == 0) return("positive outcome values required for gamma model")
  Xp <- X[positive, , drop = FALSE]
  gamma <- irls(Xp, y[positive], "gamma")
  if (is.character(gamma)) return(gamma)
  if (covariance_fails(X, logistic, "logistic") || covariance_fails(Xp, gamma, "gamma")) {
    return("linear solve failed")
  }
  list(logistic = logistic, gamma = gamma)
}

fit_lognormal <- function(X, y) {
  positive <- which(y > 0)
  if (length(positive) == 0) return("no positive outcomes")
  Xp <- X[positive, , drop = FALSE]
  l <- log(y[positive])
  b <- solve_or_null(penalised_bread(Xp, rep(1, length(l))), crossprod(Xp, l))
  if (is.null(b)) return("linear solve failed")
  b <- drop(b)
  list(b = b, smearing = mean(exp(l - drop(Xp %*% b))))
}

mean_difference <- function(p1, p0) sum(p1 - p0) / length(p1)

# The checks and the design: a list (X, y, n_positive), or (error, n_positive).
prepare <- function(values, is_scd, followup_year, sex) {
  n <- length(values)
  if (n == 0) return(list(error = "no rows", n_positive = 0))
  finite <- is.finite(values)
  if (!all(finite)) {
    first <- which(!finite)[1]
    return(list(error = "non-finite outcome values",
                n_positive = sum(values[seq_len(first - 1)] > 0)))
  }
  y <- pmax(values, 0)
  y[y == 0] <- 0  # negative zero becomes zero
  n_positive <- sum(y > 0)
  exposure <- as.numeric(is_scd)
  if (n < 2 || !(abs(max(exposure) - min(exposure)) > 1e-12)) {
    return(list(error = "insufficient exposure variation", n_positive = n_positive))
  }
  X <- cbind(1, exposure, as.numeric(followup_year), as.numeric(sex == "male"))
  keep <- c(TRUE, TRUE, vapply(3:4, function(j) {
    column <- X[, j]
    max(column) - min(column) > 1e-12
  }, TRUE))
  list(X = X[, keep, drop = FALSE], y = y, n_positive = n_positive)
}

fit_cost_models <- function(input) {
  X <- input$X
  y <- input$y
  n <- length(y)
  X1 <- X; X1[, 2] <- 1
  X0 <- X; X0[, 2] <- 0
  share <- input$n_positive / n
  result <- list(two_part_amd = NA, lognormal_amd = NA, two_part_error = NA,
                 lognormal_error = NA, n_rows = n, n_positive = input$n_positive)
  if (share < 0.995) {
    fit <- fit_two_part(X, y)
    if (is.character(fit)) {
      result$two_part_error <- fit
    } else {
      expected <- function(D) {
        (1 / (exp(-drop(D %*% fit$logistic)) + 1)) * exp(drop(D %*% fit$gamma))
      }
      result$two_part_amd <- mean_difference(expected(X1), expected(X0))
    }
  } else {
    result$two_part_error <- sprintf("not_applicable: positive_share=%.4f exceeds threshold=%.3f",
                                     share, 0.995)
  }
  fit <- fit_lognormal(X, y)
  if (is.character(fit)) {
    result$lognormal_error <- fit
  } else {
    predict <- function(D) exp(drop(D %*% fit$b)) * fit$smearing
    result$lognormal_amd <- mean_difference(predict(X1), predict(X0))
  }
  result
}

fit_models_for_outcome <- function(rows, values) {
  input <- prepare(values, rows$is_scd, rows$followup_year, rows$sex)
  if (!is.null(input$error)) {
    text <- paste0("pre-fit input check failed: ", input$error)
    return(list(two_part_amd = NA, lognormal_amd = NA, two_part_error = text,
                lognormal_error = text, n_rows = length(values), n_positive = input$n_positive))
  }
  fit_cost_models(input)
}

# ---------------------------------------------------------------- bootstrap quantiles

quantile_nearest_rank <- function(values, p) {
  if (length(values) == 0) return(NA)
  p <- min(max(p, 0), 1)
  k <- round_half_away((length(values) - 1) * p)
  sort(values)[k + 1]
}

# ---------------------------------------------------------------- diagnostics

diagnostics_row <- function(values, endpoint, component, rate) {
  finite <- values[is.finite(values)]
  m <- length(finite)
  row <- data.frame(endpoint = endpoint, component = component, discount_rate = rate,
                    n_rows = length(values), n_finite = m, n_non_finite = length(values) - m,
                    n_negative = 0, n_zero = 0, n_positive = 0, positive_share = 0,
                    zero_share = 0, mean_outcome = NaN, sd_outcome = NaN, min_outcome = NaN,
                    max_outcome = NaN, n_unique_values = 0)
  if (m == 0) return(row)
  row$n_negative <- sum(finite < 0)
  row$n_zero <- sum(finite == 0)
  row$n_positive <- sum(finite > 0)
  row$positive_share <- row$n_positive / m
  row$zero_share <- row$n_zero / m
  mean_value <- seq_sum(finite, -0) / m
  row$mean_outcome <- mean_value
  row$sd_outcome <- sqrt(seq_sum((finite - mean_value)^2, -0) / m)
  row$min_outcome <- min(finite)
  row$max_outcome <- max(finite)
  row$n_unique_values <- length(unique(sprintf("%a", finite)))  # bit patterns: 0 and -0 differ
  row
}

# ---------------------------------------------------------------- robustness

annual_mean_gap <- function(cost, fraction, is_scd) {
  group_mean <- function(flag) {
    keep <- is_scd == flag
    total <- seq_sum(fraction[keep])
    if (total > 0) seq_sum(cost[keep] * fraction[keep]) / total else 0
  }
  group_mean(TRUE) - group_mean(FALSE)
}

