#!/usr/bin/env node
// Ajv's verdict on documents, for the tests that try each document against
// both validators (tests/blockhost/validate_json_documents.py,
// tests/schema/refused_documents.py): the schema compiled by Ajv's JSON
// Schema 2020-12 class in strict mode, with ajv-formats, as the ajv command
// of node_modules/.bin compiles it for draft 2020; then each document
// validated with every error listed.
//
// Usage: ajv_validate.js SCHEMA < [[NAME, DOCUMENT], ...]
// Prints [[NAME, [ERROR, ...]], ...]: no errors for a document it accepts.
"use strict";

const fs = require("fs");
const Ajv2020 = require("ajv/dist/2020");
const addFormats = require("ajv-formats");

function main() {
    const schema = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
    const ajv = new Ajv2020({ strict: true, allErrors: true });
    addFormats(ajv);
    const validate = ajv.compile(schema);
    const documents = JSON.parse(fs.readFileSync(0, "utf8"));
    const verdicts = documents.map(([name, document]) => {
        const errors = validate(document)
            ? []
            : validate.errors.map((error) => `${error.instancePath || "/"}: ${error.message}`);
        return [name, errors];
    });
    process.stdout.write(JSON.stringify(verdicts) + "\n");
}

main();
