// Fills one DOCX template with docxtemplater as many times as asked and prints the mean
// time of one fill in milliseconds: read the file, render the values, write the result.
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
const start = process.hrtime.bigint();
for (let i = 0; i < iterations; ++i) fillOnce();
const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
console.log(JSON.stringify({ iterations, mean_ms: elapsed / iterations }));
