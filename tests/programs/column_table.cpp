// A CSV file of weather records read the way a first reader is written:
// fgetl line by line, sscanf of the numbers (commas made spaces), and each
// record appended as a new column of a table (data(:, end + 1) = fields),
// its station code as a column of a char table, two flags as a column of a
// logical table and two small numbers as a column of a uint8 table; the
// tables are turned into rows with a transpose at the end. A copy taken
// halfway keeps its half.
// Expected values are C arithmetic on the same records.
#include "check.hpp"

#include <cstdio>
#include <string>
#include <vector>

using program::held;
using program::near;
using program::same;

namespace {

struct record {
    char station[5];
    int day;
    double temperature;  // quarter degrees: exact in decimal and binary
    int pressure;
    int rain;
};

record make_record(int k)
{
    record r{};
    static const char* stations[] = {"OSLO", "ROMA", "LIMA", "KIEV", "BERN"};
    std::snprintf(r.station, sizeof r.station, "%s", stations[(k * 7) % 5]);
    r.day = 1 + k % 365;
    r.temperature = ((k * 37) % 241 - 100) * 0.25;
    r.pressure = 960 + (k * 13) % 80;
    r.rain = (k % 3) == 0;
    return r;
}

} // namespace

int main()
{
    initM2(4510, sizeof(Mm));
    const int N = 4000;
    std::vector<record> records;
    for (int k = 0; k < N; ++k)
        records.push_back(make_record(k));

    Mm file = strcat((CL(tempname()), ".csv"));
    Mm fid = fopen(file, TM("w"));
    fprintf(fid, TM("station,day,temperature,pressure,rain\\n"), x_M);
    for (const record& r : records)
        fprintf(fid, TM("%s,%d,%g,%d,%d\\n"),
                (CL(TM(r.station)), double(r.day), r.temperature, double(r.pressure), double(r.rain)));
    fclose(fid);

    // An empty text and an empty logical value start the tables that must
    // keep those kinds.
    Mm data, counts, halfway;
    Mm codes = TM("");
    Mm flags = mlogical(x_M);
    int n = 0;
    fid = fopen(file, TM("r"));
    Mm header = fgetl(fid);
    while (true) {
        Mm line = fgetl(fid);
        if (!line.isstr())
            break;
        ++n;
        // The numbers after the station code, commas made spaces for sscanf.
        Mm fields = sscanf(strrep(Mm(line(colon(6.0, double(line.size())))), TM(","), TM(" ")), TM("%f"));
        const Mm at{double(n)};
        data(c_p, at) = fields;
        codes(c_p, at) = transpose(Mm(line(colon(1.0, 4.0))));
        flags(c_p, at) = (BR(Mm(fields(2.0)) < 0.0), semi, Mm(fields(4.0)) != 0.0);
        counts(c_p, at) = muint8((BR(Mm(fields(4.0))), semi, Mm(fields(3.0)) - 960.0));
        if (n == N / 2)
            halfway = data;
        if (n % 500 == 0)
            held("a record appended", {&line, &fields, &data, &codes, &flags, &counts, &halfway});
    }
    fclose(fid);
    deleteM(file);
    near("records read", n, N);
    program::record(header.isstr() != 0, "the header line");

    // The independent view of the same records, one column per record.
    std::vector<double> c_data, c_codes, c_flags, c_counts, c_half;
    double c_sum[4] = {0, 0, 0, 0};
    int c_rain = 0, c_frost = 0;
    for (int k = 0; k < N; ++k) {
        const record& r = records[k];
        const double v[4] = {double(r.day), r.temperature, double(r.pressure), double(r.rain)};
        for (int j = 0; j < 4; ++j) {
            c_data.push_back(v[j]);
            c_sum[j] += v[j];
            if (k < N / 2)
                c_half.push_back(v[j]);
        }
        for (int j = 0; j < 4; ++j)
            c_codes.push_back(r.station[j]);
        c_flags.push_back(r.temperature < 0);
        c_flags.push_back(r.rain != 0);
        c_counts.push_back(r.rain);
        c_counts.push_back(r.pressure - 960);
        c_rain += r.rain;
        c_frost += r.temperature < 0;
    }
    held("the tables", {&data, &codes, &flags, &counts, &halfway});
    same("data", data, 4, N, c_data);
    same("the copy taken halfway", halfway, 4, N / 2, c_half);
    same("codes", codes, 4, N, c_codes);
    near("codes are text", codes.isstr(), 1);
    same("flags", flags, 2, N, c_flags);
    near("flags are logical", flags.islogical(), 1);
    near("counts are uint8", counts.gettype(), qv_uint8);
    same("counts", mdouble(counts), 2, N, c_counts);

    // One row per record, as a table is read.
    Mm table = transpose(data);
    Mm stations = transpose(codes);
    held("transposed", {&table, &stations});
    near("rows of the table", table.rows(), N);
    near("columns of the table", table.cols(), 4);
    Mm sums = sum(table);
    for (int j = 0; j < 4; ++j)
        near("column sum", sums.addr()[j], c_sum[j]);
    near("rainy days", sum(Mm(table(c_p, Mm(4.0)))).r(), c_rain);
    near("frosty records", sum(Mm(flags(Mm(1.0), c_p))).r(), c_frost);
    for (int k : {0, 1, N / 2, N - 1}) {
        const record& r = records[k];
        same("a record's row", Mm(table(Mm(k + 1.0), c_p)), 1, 4,
             {double(r.day), r.temperature, double(r.pressure), double(r.rain)});
        char code[8];
        Mstr(Mm(stations(Mm(k + 1.0), c_p)), code, sizeof code);
        program::record(std::string(code) == r.station, "a record's station");
    }

    // The warmest record, found in the table.
    Mm warmest, where;
    max(Mm(table(c_p, Mm(2.0))), i_o, warmest, where);
    int c_where = 0;
    for (int k = 1; k < N; ++k)
        if (records[k].temperature > records[c_where].temperature)
            c_where = k;
    near("warmest temperature", warmest.r(), records[c_where].temperature);
    near("warmest record", where.r(), c_where + 1);

    exitM();
    return program::finish("column_table");
}
