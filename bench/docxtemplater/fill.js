// Fills one DOCX template with docxtemplater as many times as asked and prints the mean and
// the median time of one fill in milliseconds: read the file, render the values, write the result.
//   node fill.js <template.docx> <values.json> <out.docx> <iterations>
"use strict";
const fs = require("fs");
const PizZip = require("pizzip");
const Docxtemplater = require("docxtemplater");

const [templatePath, valuesPath, outPath, iterationsText] = process.argv.slice(2);
const values = JSON.parse(fs.readFileSync(valuesPath, "utf8"));
const iterations = Number(iterationsText || 200);

function fillOnce() {
    const zip = new PizZip(fs.readFileSync(templatePath));
    const doc = new Docxtemplater(zip, {
        delimiters: { start: "{{", end: "}}" },
        paragraphLoop: true,
        linebreaks: true,
        nullGetter: () => "",
    });
    doc.render(values);
    fs.writeFileSync(outPath, doc.getZip().generate({ type: "nodebuffer", compression: "DEFLATE" }));
}

for (let i = 0; i < 10; ++i) fillOnce(); // warm-up
const times = [];
for (let i = 0; i < iterations; ++i) {
    const start = process.hrtime.bigint();
    fillOnce();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
const sorted = [...times].sort((a, b) => a - b);
const mean = times.reduce((sum, t) => sum + t, 0) / iterations;
console.log(JSON.stringify({ iterations, mean_ms: mean, median_ms: sorted[Math.floor(iterations / 2)] }));
