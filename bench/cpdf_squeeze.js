// The peer squeeze for the Smallest benchmark: reads SOURCE, squeezes it in memory and writes
// OUTPUT with new object streams. The peer is a scratch npm install outside the repository,
// found through NODE_PATH; it is never linked or shipped.
//
//   NODE_PATH=/tmp/cpdf/node_modules node bench/cpdf_squeeze.js SOURCE OUTPUT
const cpdf = require("coherentpdf");

const [source, output] = process.argv.slice(2);
if (!source || !output) {
    console.error("usage: cpdf_squeeze.js SOURCE OUTPUT");
    process.exit(2);
}
const pdf = cpdf.fromFile(source, "");
cpdf.squeezeInMemory(pdf);
// linearize, make_id, preserve_objstm, generate_objstm, compress_objstm
cpdf.toFileExt(pdf, output, false, false, true, true, true);
cpdf.deletePdf(pdf);
