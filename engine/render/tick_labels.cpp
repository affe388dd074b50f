// The text of an axis' tick labels: plain numbers with as many digits as
// tell the ticks apart. Apart from the painter so it is built without cairo.
#include "tick_labels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vizmo::render::paint {

namespace {

// Drops the zeros that end a fraction (and a bare point); "-0" is "0".
std::string trimmed(std::string s)
{
    // Splitting at the exponent keeps the trim to the fraction: "1.500e+06" becomes "1.5e+06", and
    // the exponent's zeros stay.
    const std::size_t e = s.find_first_of("eE");
    std::string mantissa = s.substr(0, e), exponent = e == std::string::npos ? "" : s.substr(e);
    if (mantissa.find('.') != std::string::npos) {
        // The mantissa holds a point here, so this search always finds a character to keep:
        // "2.000" becomes "2." and then "2".
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (!mantissa.empty() && mantissa.back() == '.')
            mantissa.pop_back();
    }
    s = mantissa + exponent;
    // A small negative value printed with few digits, such as -0.0001 with none, comes out as
    // "-0".
    if (s == "-0")
        s = "0";
    return s;
}

std::string formatted(double v, bool exponent, int digits)
{
    // Zero is "0" in either style, never "0e+00".
    if (v == 0)
        return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, exponent ? "%.*e" : "%.*f", digits, v);
    return trimmed(buf);
}

} // namespace

namespace {

// Labels in one style: exponent or plain.
std::vector<std::string> labels_in_style(const std::vector<double>& t, int style);

} // namespace

std::vector<std::string> tick_labels(const std::vector<double>& t) { return labels_in_style(t, -1); }

std::vector<std::string> short_tick_labels(const std::vector<double>& t)
{
    std::vector<std::string> out = labels_in_style(t, 1);
    // "1.5e+06" reads as "1.5e6", "5e-04" as "5e-4".
    for (std::string& s : out) {
        const std::size_t e = s.find('e');
        if (e == std::string::npos)
            continue;
        std::string exponent = s.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
            exponent.erase(0, 1);
        // At least one exponent digit is kept: "+06" gives "6", while "+00" gives "00" and then
        // "0".
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        s = s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
    }
    return out;
}

namespace {

// style -1 chooses: plain decimals for ticks of moderate size, else
// exponents; 1 takes exponents.
std::vector<std::string> labels_in_style(const std::vector<double>& t, int style)
{
    std::vector<std::string> out(t.size());
    if (t.empty())
        return out;
    // The step is the smallest gap between neighbouring finite ticks that differ. Halving before
    // subtracting keeps the gap between two huge values of opposite sign from overflowing.
    double largest = 0, step = INFINITY;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (std::isfinite(t[k]))
            largest = std::max(largest, std::fabs(t[k]));
        if (k > 0 && std::isfinite(t[k]) && std::isfinite(t[k - 1]) && t[k] != t[k - 1])
            step = std::min(step, std::fabs(t[k] / 2 - t[k - 1] / 2) * 2);
    }
    // With no such gap, as with one tick or equal ticks, the largest magnitude stands in for the
    // step, or 1 when every finite tick is zero.
    if (!std::isfinite(step))
        step = largest > 0 ? largest : 1;
    // In the choosing style a largest tick of 0.5 stays plain and 2e7 takes exponents. In style 1
    // only an axis whose finite ticks are all zero stays plain.
    const bool exponent = style == 1 ? largest != 0 : !(largest == 0 || (largest >= 1e-4 && largest < 1e7));
    const double tolerance = step / 50;
    // Digits grow until every label reads back within the tolerance and differs from the one
    // before. For ticks 0, 0.25 and 0.5 the step is 0.25 and the tolerance 0.005. One digit turns
    // 0.25 into 0.2 or 0.3, too far off, so two digits are used. If no count fits, the 17-digit
    // labels are kept.
    for (int digits = 0; digits <= 17; ++digits) {
        bool fits = true;
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (!std::isfinite(t[k])) {
                out[k] = std::isnan(t[k]) ? "NaN" : t[k] > 0 ? "Inf" : "-Inf";
                continue;
            }
            out[k] = formatted(t[k], exponent, digits);
            const double back = std::strtod(out[k].c_str(), nullptr);
            fits = fits && std::fabs(back - t[k]) <= tolerance && (k == 0 || out[k] != out[k - 1]);
        }
        if (fits)
            break;
    }
    return out;
}

} // namespace

std::vector<std::string> log_tick_labels(const std::vector<double>& t)
{
    // Ticks count as decades only when each log10 lies within 1e-9 of an integer. Zero or negative
    // ticks give a non-finite log and fall back to plain labels.
    bool decades = !t.empty();
    int lo = 0, hi = 0;
    for (std::size_t k = 0; k < t.size() && decades; ++k) {
        const double e = std::log10(t[k]);
        decades = std::isfinite(e) && std::fabs(e - std::round(e)) < 1e-9;
        const int n = decades ? static_cast<int>(std::lround(e)) : 0;
        lo = k ? std::min(lo, n) : n;
        hi = k ? std::max(hi, n) : n;
    }
    if (!decades)
        return tick_labels(t);
    std::vector<std::string> out;
    out.reserve(t.size());
    // Each decade is a step of its own: labelled alone, to its own precision.
    for (double v : t)
        out.push_back(lo >= -3 && hi <= 4 ? tick_labels({v})[0] : "10^" + std::to_string(std::lround(std::log10(v))));
    return out;
}

std::vector<std::string> short_log_tick_labels(const std::vector<double>& t)
{
    bool decades = !t.empty();
    for (std::size_t k = 0; k < t.size() && decades; ++k) {
        const double e = std::log10(t[k]);
        decades = std::isfinite(e) && std::fabs(e - std::round(e)) < 1e-9;
    }
    if (!decades)
        return short_tick_labels(t);
    std::vector<std::string> out;
    for (double v : t) {
        const long e = std::lround(std::log10(v));
        // Decades 0 and 1 are written out, because "1" and "10" are no wider than their power
        // form.
        out.push_back(e == 0 ? "1" : e == 1 ? "10" : "10^" + std::to_string(e));
    }
    return out;
}

} // namespace vizmo::render::paint
