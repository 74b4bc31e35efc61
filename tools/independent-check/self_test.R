# Checks of the independent protocol reference on small hand-made data:
#   Rscript self_test.R
# - without penalty and with a tight tolerance, the two-part IRLS equals R's own
#   glm(binomial) and glm(Gamma(link = "log")), and the log-normal fit equals lm;
# - the worked examples of the modeling rules (diagnostics, ranks, the
#   log-normal intercept, the discounted sum, the pre-fit checks, the
#   positive-share rule) come out as stated.
here <- local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  dirname(normalizePath(sub("^--file=", "", file_arg[1])))
})
source(file.path(here, "protocol_model.R"))

failures <- 0
check <- function(label, ok) {
  if (!isTRUE(ok)) {
    cat("FAIL:", label, "\n")
    failures <<- failures + 1
  }
}
near <- function(a, b, rel = 1e-8) all(abs(a - b) <= rel * pmax(abs(a), abs(b), 1e-300))

# ---- against glm and lm, without penalty
set.seed(20240611)
n <- 400
is_scd <- rep(c(TRUE, FALSE), length.out = n)
followup <- sample(0:9, n, replace = TRUE)
sex <- sample(c("male", "female", "unknown"), n, replace = TRUE)
mean_cost <- exp(6 + 0.4 * is_scd + 0.05 * followup + 0.2 * (sex == "male"))
cost <- ifelse(runif(n) < plogis(0.3 + 0.5 * is_scd - 0.1 * followup), rgamma(n, 2, 2 / mean_cost), 0)

saved <- list(ridge = ridge, tolerance = tolerance)
ridge <- 0
tolerance <- 1e-12
input <- prepare(cost, is_scd, followup, sex)
X <- input$X
check("design keeps four columns", ncol(X) == 4)
fit <- fit_two_part(X, input$y)
d <- as.numeric(cost > 0)
glm_logistic <- glm(d ~ X - 1, family = binomial(), control = glm.control(epsilon = 1e-16, maxit = 100))
positive <- cost > 0
glm_gamma <- glm(cost[positive] ~ X[positive, ] - 1, family = Gamma(link = "log"),
                 control = glm.control(epsilon = 1e-16, maxit = 1000))
check("logistic part equals glm(binomial)", near(fit$logistic, unname(coef(glm_logistic))))
check("gamma part equals glm(Gamma(log))", near(fit$gamma, unname(coef(glm_gamma)), 1e-7))
X1 <- X; X1[, 2] <- 1
X0 <- X; X0[, 2] <- 0
glm_amd <- mean(predict(glm_logistic, newdata = list(X = X1), type = "response") *
                  exp(X1 %*% coef(glm_gamma)) -
                  predict(glm_logistic, newdata = list(X = X0), type = "response") *
                  exp(X0 %*% coef(glm_gamma)))
check("two-part mean difference equals glm's", near(fit_cost_models(input)$two_part_amd, glm_amd, 1e-7))
l <- log(cost[positive])
lm_fit <- lm(l ~ X[positive, ] - 1)
lognormal <- fit_lognormal(X, input$y)
check("log-normal coefficients equal lm", near(lognormal$b, unname(coef(lm_fit))))
check("smearing factor is the mean of exp(residual)",
      near(lognormal$smearing, mean(exp(residuals(lm_fit)))))
ridge <- saved$ridge
tolerance <- saved$tolerance

# With the program's ridge the estimates move only slightly on this data.
ridge_result <- fit_cost_models(input)
check("ridge two-part estimate close to the unpenalised one",
      abs(ridge_result$two_part_amd - glm_amd) < 1e-3 * abs(glm_amd))

# ---- worked examples
diag <- diagnostics_row(c(-1, 0, 0, 3), "e", NA, NA)
check("diagnostics -1, 0, 0, 3",
      diag$n_negative == 1 && diag$n_zero == 2 && diag$n_positive == 1 &&
        diag$positive_share == 0.25 && diag$zero_share == 0.5 && diag$mean_outcome == 0.5 &&
        diag$sd_outcome == 1.5 && diag$min_outcome == -1 && diag$max_outcome == 3 &&
        diag$n_unique_values == 3)
diag <- diagnostics_row(c(0, -0), "e", NA, NA)
check("0.0 and -0.0 are two values", diag$n_zero == 2 && diag$n_unique_values == 2)
diag <- diagnostics_row(c(NaN, 5, Inf), "e", NA, NA)
check("one finite value among NaN and infinity",
      diag$n_finite == 1 && diag$n_non_finite == 2 && diag$mean_outcome == 5 &&
        diag$sd_outcome == 0 && diag$n_unique_values == 1)
diag <- diagnostics_row(numeric(), "e", NA, NA)
check("no rows", diag$n_rows == 0 && is.nan(diag$mean_outcome) && diag$positive_share == 0)

ranks <- function(m) {
  values <- seq_len(m) - 1
  c(quantile_nearest_rank(values, 0.025), quantile_nearest_rank(values, 0.975))
}
check("ranks for 20 estimates", identical(ranks(20), c(0, 19)))
check("ranks for 21 estimates", identical(ranks(21), c(1, 20)))
check("ranks for 100 estimates", identical(ranks(100), c(2, 97)))
check("ranks for 200 estimates", identical(ranks(200), c(5, 194)))
check("no estimates, no quantile", is.na(quantile_nearest_rank(numeric(), 0.5)))

e <- exp(1)
lognormal <- fit_lognormal(matrix(1, 3, 1), c(e, e^2, e^3))
check("log-normal intercept is the mean log", near(lognormal$b, 2, 1e-12))
check("log-normal smearing factor", near(lognormal$smearing, (exp(-1) + 1 + e) / 3, 1e-12))

member <- data.frame(cohort_type = "matched", panel_id = "matched:a-001:case", is_scd = TRUE,
                     index_year = 2010, year_fraction = 1, total_cost = 100, followup_year = 0:2)
primary <- primary_outcomes(member, 2020, 0.05)
check("annual value 100", primary$scd_value[1] == 100)
check("discounted cumulative 285.94", near(primary$scd_value[2], 100 + 100 / 1.05 + 100 / 1.1025, 1e-15))
check("only SCD members: ratio 0", primary$ratio[2] == 0 && primary$non_scd_n_persons[1] == 0)
check("no member in the entry window, no rows", is.null(primary_outcomes(member, 2009, 0.05)))

rows <- data.frame(is_scd = c(TRUE, FALSE, TRUE, FALSE), followup_year = 0, sex = "female")
result <- fit_models_for_outcome(rows, c(5, 3, NaN, 1))
check("NaN in row 3 after two positives",
      result$two_part_error == "pre-fit input check failed: non-finite outcome values" &&
        result$n_positive == 2)
result <- fit_models_for_outcome(rows[1, ], 5)
check("one row", result$lognormal_error == "pre-fit input check failed: insufficient exposure variation")
result <- fit_models_for_outcome(rows[0, ], numeric())
check("no rows", result$two_part_error == "pre-fit input check failed: no rows" && result$n_rows == 0)

all_positive <- data.frame(is_scd = rep(c(TRUE, FALSE), 20), followup_year = rep(0:3, 10),
                           sex = "male")
result <- fit_models_for_outcome(all_positive, seq_len(40) * 10)
check("every outcome positive: not applicable",
      result$two_part_error == "not_applicable: positive_share=1.0000 exceeds threshold=0.995" &&
        is.na(result$two_part_amd) && !is.na(result$lognormal_amd))
big <- data.frame(is_scd = rep(c(TRUE, FALSE), 500), followup_year = rep(0:4, 200), sex = "female")
result <- fit_models_for_outcome(big, c(rep(0, 5), seq_len(995)))
check("995 of 1000 positive: not applicable", startsWith(result$two_part_error, "not_applicable:"))
result <- fit_models_for_outcome(big, c(rep(0, 6), seq_len(994)))
check("994 of 1000 positive: fitted", !is.na(result$two_part_amd))
result <- fit_models_for_outcome(big, rep(0, 1000))
check("no positive outcome", result$lognormal_error == "no positive outcomes" &&
        !is.na(result$two_part_error) && result$n_positive == 0)

check("a NaN estimate is present, NA is absent", present(NaN) && !present(NA))
check("halves round away from zero", round_half_away(0.5) == 1 && round_half_away(49.5) == 50 &&
        round_half_away(18.525) == 19 && round_half_away(0.475) == 0)

if (failures > 0) {
  cat(failures, "check(s) failed\n")
  quit(status = 1)
}
cat("independent protocol reference: all self-checks pass\n")
