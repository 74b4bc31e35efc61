# Reference values of the cost models on the seeded datasets of datasets.R:
#   Rscript reference.R OUTPUT_FILE
# Each output line is "key rows cols v1 v2 ..." with the values of a rows x cols
# matrix in column-major order, written with 17 significant digits.
#
# Without penalty the fits are R's own: glm(binomial) on the participation
# indicator, glm(Gamma(link = "log")) on the positive rows, with
# summary()$cov.unscaled, sandwich::vcovHC(type = "HC0") and
# sandwich::vcovCL(type = "HC0", cadjust = FALSE). The ridge fits (lambda 1e-4,
# intercept unpenalised) come from the small penalised IRLS below, since glm has
# no penalty. glm runs to full convergence (fit_glm). The log-normal model is the ridge-stabilised least squares of
# log cost (the same 1e-4 off the intercept), beside plain lm for comparison.
suppressPackageStartupMessages(library(sandwich))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: Rscript reference.R OUTPUT_FILE")
here <- local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  dirname(normalizePath(sub("^--file=", "", file_arg[1])))
})
source(file.path(here, "datasets.R"))
source(file.path(here, "penalized_irls.R"))

lines <- character()
emit <- function(key, value) {
  value <- as.matrix(value)
  text <- sprintf("%.17g", as.vector(value))
  lines <<- c(lines, paste(key, nrow(value), ncol(value), paste(text, collapse = " ")))
}

ridge <- 1e-4
glm_control <- glm.control(epsilon = 1e-16, maxit = 1000)

# glm's deviance criterion stops the gamma fit (Fisher scoring, which converges
# only linearly under the log link) while its coefficients still move in the
# eighth digit, and the returned weights are those of the step before. So glm is
# restarted from its own coefficients until they move by less than 1e-13.
fit_glm <- function(X, y, family) {
  fit <- glm(y ~ X - 1, family = family, control = glm_control)
  for (restart in 1:100) {
    previous <- coef(fit)
    fit <- glm(y ~ X - 1, family = family, start = previous, control = glm_control)
    if (max(abs(coef(fit) - previous)) < 1e-13) break
  }
  fit
}

penalty_matrix <- function(p, lambda) diag(c(0, rep(lambda, p - 1)), p, p)

# Bread, per-row scores and the three covariances at coefficients b.
covariances <- function(X, y, b, family, cluster, lambda) {
  eta <- drop(X %*% b)
  if (family == "logistic") {
    mu <- 1 / (exp(-eta) + 1)
    W <- mu * (1 - mu)
    u <- y - mu
  } else {
    mu <- exp(eta)
    W <- rep(1, length(y))
    u <- (y - mu) / mu
  }
  A <- crossprod(X, X * W) + penalty_matrix(ncol(X), lambda)
  A_inv <- solve(A)
  scores <- X * u
  list(model = A_inv,
       hc0 = A_inv %*% crossprod(scores) %*% t(A_inv),
       cluster = A_inv %*% crossprod(rowsum(scores, cluster, reorder = FALSE)) %*% t(A_inv))
}

emit_part <- function(prefix, X, y, family, cluster) {
  fit <- fit_glm(X, y, if (family == "logistic") binomial() else Gamma(link = "log"))
  if (!fit$converged) stop(prefix, ": glm did not converge")
  emit(paste0(prefix, ".none.coefficients"), unname(coef(fit)))
  emit(paste0(prefix, ".none.model_covariance"), unname(summary(fit)$cov.unscaled))
  emit(paste0(prefix, ".none.hc0_covariance"), unname(vcovHC(fit, type = "HC0")))
  emit(paste0(prefix, ".none.cluster_covariance"),
       unname(vcovCL(fit, cluster = cluster, type = "HC0", cadjust = FALSE)))
  emit(paste0(prefix, ".none.min_working_weight"), min(fit$weights))
  unname(coef(fit))
}

emit_ridge_part <- function(prefix, X, y, family, cluster) {
  # Full convergence: change below 1e-13, or 200 steps at rounding noise.
  b <- penalized_irls(X, y, family, ridge, max_steps = 200, tolerance = 1e-13,
                      on_limit = "last")
  v <- covariances(X, y, b, family, cluster, ridge)
  emit(paste0(prefix, ".ridge.coefficients"), b)
  emit(paste0(prefix, ".ridge.model_covariance"), v$model)
  emit(paste0(prefix, ".ridge.hc0_covariance"), v$hc0)
  emit(paste0(prefix, ".ridge.cluster_covariance"), v$cluster)
  b
}

# Predictions on the first five rows with the exposure column set to 1 and to 0,
# and the mean difference of the expected cost over every row.
counterfactual <- function(X, exposure) { X[, 2] <- exposure; X }

emit_two_part_predictions <- function(prefix, X, logistic, gamma) {
  expected <- function(D) plogis(drop(D %*% logistic)) * exp(drop(D %*% gamma))
  for (arm in c(1, 0)) {
    D <- counterfactual(X, arm)[1:5, , drop = FALSE]
    probability <- 1 / (exp(-drop(D %*% logistic)) + 1)
    conditional_mean <- exp(drop(D %*% gamma))
    emit(sprintf("%s.prediction_exposure_%d", prefix, arm),
         cbind(probability, conditional_mean, probability * conditional_mean))
  }
  emit(paste0(prefix, ".mean_difference"),
       mean(expected(counterfactual(X, 1)) - expected(counterfactual(X, 0))))
}

for (recipe in hk_datasets) {
  data <- hk_generate(recipe)
  X <- data$X
  y <- data$y
  key <- recipe$name
  emit(paste0(key, ".check.column_sums"), colSums(X))
  emit(paste0(key, ".check.outcome"), c(sum(y), sum(y > 0), max(y)))

  # The constant column goes, as the library's pruning drops it.
  if (recipe$extra == "constant") X <- X[, 1:4]
  positive <- y > 0
  d <- as.numeric(positive)
  Xp <- X[positive, , drop = FALSE]
  yp <- y[positive]
  cluster_p <- data$cluster[positive]

  if (recipe$extra != "collinear") {
    lb <- emit_part(paste0(key, ".logistic"), X, d, "logistic", data$cluster)
    gb <- emit_part(paste0(key, ".gamma"), Xp, yp, "gamma", cluster_p)
    emit_two_part_predictions(paste0(key, ".two_part_none"), X, lb, gb)
  }
  lr <- emit_ridge_part(paste0(key, ".logistic"), X, d, "logistic", data$cluster)
  gr <- emit_ridge_part(paste0(key, ".gamma"), Xp, yp, "gamma", cluster_p)
  emit_two_part_predictions(paste0(key, ".two_part_ridge"), X, lr, gr)

  # Log-normal model: ridge-stabilised normal equations, smearing, predictions.
  l <- log(yp)
  A <- crossprod(Xp) + penalty_matrix(ncol(X), ridge)
  b <- drop(solve(A, crossprod(Xp, l)))
  smearing <- mean(exp(l - drop(Xp %*% b)))
  emit(paste0(key, ".lognormal.coefficients"), b)
  emit(paste0(key, ".lognormal.smearing_factor"), smearing)
  if (recipe$extra != "collinear") emit(paste0(key, ".lognormal.lm_coefficients"), unname(coef(lm(l ~ Xp - 1))))
  predict_lognormal <- function(D) exp(drop(D %*% b)) * smearing
  emit(paste0(key, ".lognormal.prediction_exposure_1"), predict_lognormal(counterfactual(X, 1)[1:5, , drop = FALSE]))
  emit(paste0(key, ".lognormal.prediction_exposure_0"), predict_lognormal(counterfactual(X, 0)[1:5, , drop = FALSE]))
  emit(paste0(key, ".lognormal.mean_difference"),
       mean(predict_lognormal(counterfactual(X, 1)) - predict_lognormal(counterfactual(X, 0))))
}

# The modeling stage's point estimates from panel-like rows of the same
# datasets (exposure as the exposure group, x2 as the follow-up year, male as the
# sex, y as the cost): the design intercept / exposure / follow-up year / male with
# constant extra columns dropped, the two-part model below a positive share of
# 0.995 with the program's stopping rule (largest coefficient change below 1e-6,
# at most 50 steps, logistic variance floored at 1e-6), and the log-normal model,
# each as the mean over rows of the prediction with every row exposed minus the
# prediction with none exposed. lm beside the ridge for the log-normal model.
program_irls <- function(X, y, family) {
  penalized_irls(X, y, family, ridge, max_steps = 50, tolerance = 1e-6, weight_floor = 1e-6)
}

emit_panel_outcome <- function(key, data) {
  rows <- data.frame(is_scd = data$X[, 2] == 1, followup_year = data$X[, 3],
                     male = data$X[, 4] == 1, cost = data$y)
  X <- cbind(1, as.numeric(rows$is_scd), rows$followup_year, as.numeric(rows$male))
  varies <- apply(X, 2, function(column) max(column) - min(column) > 1e-12)
  X <- X[, c(TRUE, TRUE, varies[3:4]), drop = FALSE]
  y <- pmax(rows$cost, 0)
  positive <- y > 0
  exposed <- counterfactual(X, 1)
  unexposed <- counterfactual(X, 0)
  if (mean(positive) < 0.995) {
    lb <- program_irls(X, as.numeric(positive), "logistic")
    gb <- program_irls(X[positive, , drop = FALSE], y[positive], "gamma")
    expected <- function(D) (1 / (exp(-drop(D %*% lb)) + 1)) * exp(drop(D %*% gb))
    emit(paste0(key, ".two_part_amd"), mean(expected(exposed) - expected(unexposed)))
  }
  Xp <- X[positive, , drop = FALSE]
  l <- log(y[positive])
  lognormal_amd <- function(b) {
    smearing <- mean(exp(l - drop(Xp %*% b)))
    mean(exp(drop(exposed %*% b)) * smearing - exp(drop(unexposed %*% b)) * smearing)
  }
  emit(paste0(key, ".lognormal_amd"),
       lognormal_amd(drop(solve(crossprod(Xp) + penalty_matrix(ncol(X), ridge), crossprod(Xp, l)))))
  emit(paste0(key, ".lognormal_lm_amd"), lognormal_amd(unname(coef(lm(l ~ Xp - 1)))))
}

for (recipe in hk_datasets) {
  if (recipe$near_separation) next  # its x2 is no follow-up year
  emit_panel_outcome(paste0("panel.", recipe$name), hk_generate(recipe))
}

writeLines(lines, args[1])
